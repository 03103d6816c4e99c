// The desktop's preference of light or dark, kept current while the
// program runs: the settings portal's color-scheme, read off the session
// bus without blocking and followed through its SettingChanged signal, and
// GTK's own settings, followed through their notifications.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

#include "shell/gtk/gobject_ptr.hpp"
#include "theme_choice.hpp"

namespace shell::gtk {

class DesktopTheme {
public:
    // Reads `settings` now and asks the portal; its answer comes in later,
    // on the main loop.
    explicit DesktopTheme(GtkSettings* settings);
    ~DesktopTheme();
    DesktopTheme(const DesktopTheme&) = delete;
    DesktopTheme& operator=(const DesktopTheme&) = delete;

    std::optional<Theme> current() const { return choose_theme(settings_); }
    // Whether the portal has answered the first read (or is known to be
    // missing); until then only GTK's settings count.
    bool portal_settled() const { return portal_settled_; }

private:
    static void on_gtk_setting(GObject*, GParamSpec*, gpointer self);
    static void on_bus(GObject*, GAsyncResult* result, gpointer self);
    static void on_read(GObject* bus, GAsyncResult* result, gpointer self);
    static void on_read_old(GObject* bus, GAsyncResult* result, gpointer self);
    static void finish_read(GDBusConnection* bus, GAsyncResult* result, DesktopTheme* self, bool may_ask_old);
    static void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                           gpointer self);
    void read_gtk();
    void read_portal(const char* method, GAsyncReadyCallback done);
    void take_portal_value(GVariant* value);

    GtkSettings* gtk_settings_;
    GObjectPtr<GCancellable> cancel_;
    GObjectPtr<GDBusConnection> bus_;
    unsigned subscription_ = 0;
    bool changed_before_read_ = false;
    bool portal_settled_ = false;
    ThemeSettings settings_;
};

}  // namespace shell::gtk
