// Keeps a tray item registered with org.kde.StatusNotifierWatcher: once
// with each watcher that takes the name, and again for a few seconds while
// that watcher refuses, because a watcher may own its name a moment before
// it serves its object (Debian's answers UnknownObject then). A new owner
// of the name starts anew; destroying the registration stops every try.
//
// Runs on the GLib main context that is the thread's default when it is
// made.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <gio/gio.h>

namespace shell::tray {

// How long to wait before the next try after `failures` refusals in a
// row by the same watcher: 50 ms, doubling up to 1 s, while the waits add
// up to less than five seconds; none after that.
std::optional<std::chrono::milliseconds> retry_delay(unsigned failures);

class WatcherRegistration {
public:
    // Registers `service` (the item's bus name) on `connection`, which must
    // outlive this registration.
    WatcherRegistration(GDBusConnection* connection, std::string service);
    ~WatcherRegistration();
    WatcherRegistration(const WatcherRegistration&) = delete;
    WatcherRegistration& operator=(const WatcherRegistration&) = delete;

private:
    static void on_appeared(GDBusConnection*, const char*, const char* owner, gpointer self);
    static void on_vanished(GDBusConnection*, const char*, gpointer self);
    static void on_replied(GObject* source, GAsyncResult* result, gpointer self);
    static gboolean on_retry(gpointer self);

    void start_with(std::string owner);
    void stop();
    void send();
    void refused(const GError* error);

    GDBusConnection* connection_;
    std::string service_;
    GMainContext* context_ = g_main_context_ref_thread_default();
    unsigned watch_ = 0;
    std::string owner_;  // the watcher's unique name, while one is there
    // One per owner: cancelling it ends that owner's tries, a reply in
    // flight included.
    GCancellable* tries_ = nullptr;
    GSource* retry_ = nullptr;
    unsigned failures_ = 0;
};

}  // namespace shell::tray
