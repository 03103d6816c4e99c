/*
 * Keeps one item registered with whichever process owns the watcher name. The constructor watches
 * the name. Each appearance restarts with the new owner's unique name, a fresh cancellable and a
 * zero failure count, and a vanishing stops. send() calls that owner directly. A refusal counts a
 * failure and, while retry_delay still gives a pause, arms a timeout whose callback sends again.
 * stop() is the one place that drops the pending timeout and cancels calls in flight, so it runs
 * before any state for a new owner is set.
 */
#include "watcher_registration.hpp"

#include <algorithm>
#include <utility>

namespace shell::tray {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr std::chrono::milliseconds kFirstDelay{50};
constexpr std::chrono::milliseconds kLongestDelay{1000};
constexpr std::chrono::milliseconds kRetryFor{5000};

}  // namespace

// Replays the schedule from the first refusal: `waited` sums the pauses before this one, and there
// is none once that sum reaches five seconds. Nine failures have waited 50+100+200+400+800+1000*3
// = 4550 ms, so 1000 comes back. Ten have waited 5550 ms and get none. Zero failures gets none
// too.
std::optional<std::chrono::milliseconds> retry_delay(unsigned failures) {
    std::chrono::milliseconds waited{0};
    std::chrono::milliseconds delay = kFirstDelay;
    for (unsigned n = 1; n < failures; ++n) {
        waited += delay;
        delay = std::min(delay * 2, kLongestDelay);
    }
    if (failures == 0 || waited >= kRetryFor) return std::nullopt;
    return delay;
}

WatcherRegistration::WatcherRegistration(GDBusConnection* connection, std::string service)
    : connection_(connection), service_(std::move(service)) {
    watch_ = g_bus_watch_name_on_connection(connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            &WatcherRegistration::on_appeared, &WatcherRegistration::on_vanished,
                                            this, nullptr);
}

WatcherRegistration::~WatcherRegistration() {
    // The name is unwatched before the tries are stopped; context_ was referenced when the object
    // was made and is released last.
    g_bus_unwatch_name(watch_);
    stop();
    g_main_context_unref(context_);
}

void WatcherRegistration::on_appeared(GDBusConnection*, const char*, const char* owner, gpointer self) {
    static_cast<WatcherRegistration*>(self)->start_with(owner);
}

void WatcherRegistration::on_vanished(GDBusConnection*, const char*, gpointer self) {
    static_cast<WatcherRegistration*>(self)->stop();
}

void WatcherRegistration::start_with(std::string owner) {
    stop();
    owner_ = std::move(owner);
    tries_ = g_cancellable_new();
    failures_ = 0;
    send();
}

void WatcherRegistration::stop() {
    if (retry_ != nullptr) {
        g_source_destroy(retry_);
        g_source_unref(retry_);
        retry_ = nullptr;
    }
    if (tries_ != nullptr) {
        g_cancellable_cancel(tries_);
        g_object_unref(tries_);
        tries_ = nullptr;
    }
    owner_.clear();
}

// To the owner itself rather than to the name, so that a try never reaches
// a watcher that came since: that one has tries of its own.
void WatcherRegistration::send() {
    g_dbus_connection_call(connection_, owner_.c_str(), kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", service_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, tries_,
                           &WatcherRegistration::on_replied, this);
}

void WatcherRegistration::on_replied(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return;
    }
    // Cancelled: the registration is gone or its owner changed; `self` may
    // be gone with it.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        static_cast<WatcherRegistration*>(self)->refused(error);
    g_error_free(error);
}

void WatcherRegistration::refused(const GError* error) {
    auto delay = retry_delay(++failures_);
    if (!delay) {
        g_warning("the status-notifier watcher %s did not take the tray icon after %u tries: %s", owner_.c_str(),
                  failures_, error->message);
        return;
    }
    // The timeout runs on context_, the thread default captured at construction.
    retry_ = g_timeout_source_new(static_cast<guint>(delay->count()));
    g_source_set_callback(retry_, &WatcherRegistration::on_retry, this, nullptr);
    g_source_attach(retry_, context_);
}

gboolean WatcherRegistration::on_retry(gpointer self_pointer) {
    auto* self = static_cast<WatcherRegistration*>(self_pointer);
    // The source ends itself by returning G_SOURCE_REMOVE, so only the reference is dropped here
    // and retry_ cleared, leaving stop() nothing to destroy a second time.
    g_source_unref(self->retry_);
    self->retry_ = nullptr;
    self->send();
    return G_SOURCE_REMOVE;
}

}  // namespace shell::tray
