/*
 * Keeps the desktop's light or dark preference current from two sources. The constructor reads
 * GTK's settings at once and follows their notify signals, then asks for the session bus without
 * blocking. Once the bus arrives, on_bus subscribes to SettingChanged and reads color-scheme with
 * ReadOne, retrying once with Read when the portal does not know that method. finish_read and
 * on_changed both pass values to take_portal_value, and changed_before_read_ stops an older read
 * answer from replacing a signalled change. portal_settled_ turns true once the first read answers
 * or fails for any reason other than cancellation.
 */
#include "desktop_theme.hpp"

#include <string_view>

namespace shell::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// A portal value comes boxed once (ReadOne) or twice (the older Read).
GVariant* unboxed(GVariant* value) {
    // It loops instead of unwrapping once, so that one box and two boxes both end at the inner
    // value. Each level's reference is dropped as the inner one is taken, so the caller gets one
    // owned reference, or null when given null.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    return value;
}

// This separates the destructor's cancellation from real failures, and only in that case do
// callbacks return without touching the object.
bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

// GTK's values are read before the handlers are connected, so current() has them from the start.
// The bus request runs under cancel_, so destroying the object early keeps on_bus from using it.
DesktopTheme::DesktopTheme(GtkSettings* settings) : gtk_settings_(settings), cancel_(adopt(g_cancellable_new())) {
    read_gtk();
    g_signal_connect(gtk_settings_, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_gtk_setting), this);
    g_signal_connect(gtk_settings_, "notify::gtk-theme-name", G_CALLBACK(on_gtk_setting), this);
    g_bus_get(G_BUS_TYPE_SESSION, cancel_.get(), on_bus, this);
}

DesktopTheme::~DesktopTheme() {
    // Calls still under way answer "cancelled" and leave this object alone.
    g_cancellable_cancel(cancel_.get());
    // Both notify handlers go, so a later settings change calls nothing on a destroyed object.
    g_signal_handlers_disconnect_by_data(gtk_settings_, this);
    // subscription_ is nonzero only after on_bus has run, and by then bus_ is set as well.
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void DesktopTheme::read_gtk() {
    gboolean prefers_dark = FALSE;
    char* name = nullptr;
    // Both properties are fetched together; the theme name arrives as an allocated string or null,
    // which is copied and then freed.
    g_object_get(gtk_settings_, "gtk-application-prefer-dark-theme", &prefers_dark, "gtk-theme-name", &name,
                 nullptr);
    settings_.gtk_prefers_dark = prefers_dark;
    settings_.gtk_theme_name = name ? name : "";
    g_free(name);
}

// A change to either property rereads both, because read_gtk always fetches the pair.
void DesktopTheme::on_gtk_setting(GObject*, GParamSpec*, gpointer self) { static_cast<DesktopTheme*>(self)->read_gtk(); }

void DesktopTheme::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        bool gone = cancelled(error);
        g_error_free(error);
        // Without a session bus the portal can never answer, so it counts as settled at once.
        if (!gone) static_cast<DesktopTheme*>(data)->portal_settled_ = true;
        return;
    }
    auto* self = static_cast<DesktopTheme*>(data);
    self->bus_ = adopt(bus);
    // Listening first, so that no change between the read and its answer is missed.
    self->subscription_ = g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath,
                                                             kAppearance, G_DBUS_SIGNAL_FLAGS_NONE, on_changed, self,
                                                             nullptr);
    // Only this first call may fall back to Read, because on_read passes true.
    self->read_portal("ReadOne", on_read);
}

void DesktopTheme::read_portal(const char* method, GAsyncReadyCallback done) {
    // The expected reply type (v) turns an answer of any other shape into an error, and -1 asks
    // for the default timeout.
    g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kSettings, method,
                           g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancel_.get(), done, this);
}

void DesktopTheme::on_read(GObject* bus, GAsyncResult* result, gpointer data) {
    finish_read(G_DBUS_CONNECTION(bus), result, static_cast<DesktopTheme*>(data), true);
}

void DesktopTheme::on_read_old(GObject* bus, GAsyncResult* result, gpointer data) {
    finish_read(G_DBUS_CONNECTION(bus), result, static_cast<DesktopTheme*>(data), false);
}

void DesktopTheme::finish_read(GDBusConnection* bus, GAsyncResult* result, DesktopTheme* self, bool may_ask_old) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(bus, result, &error);
    if (!reply) {
        bool gone = cancelled(error);
        // Portals before version 2 have only Read.
        bool old = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
        g_error_free(error);
        if (gone) return;
        // may_ask_old is false on the Read retry, so a second unknown-method answer settles
        // instead of looping.
        if (old && may_ask_old) {
            self->read_portal("Read", on_read_old);
            return;
        }
        // No portal, or it keeps no color scheme: nothing is known from it.
        self->portal_settled_ = true;
        return;
    }
    // A change signalled meanwhile is newer than what the read found.
    if (!self->changed_before_read_) self->take_portal_value(g_variant_get_child_value(reply, 0));
    // The child taken above is a new reference that take_portal_value releases; the reply is
    // released here.
    g_variant_unref(reply);
    self->portal_settled_ = true;
}

void DesktopTheme::on_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant* parameters, gpointer data) {
    // g_variant_get would fail on any other signature, so the shape is checked first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const char* space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // The strings point into parameters, while value is a new reference that is either handed on
    // or released below.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    auto* self = static_cast<DesktopTheme*>(data);
    if (std::string_view(space) == kAppearance && std::string_view(key) == kColorScheme) {
        // Example: a change that arrives after ReadOne is sent but before its answer sets this
        // flag, and finish_read then drops that read's value.
        if (!self->portal_settled_) self->changed_before_read_ = true;
        self->take_portal_value(value);
        return;
    }
    g_variant_unref(value);
}

void DesktopTheme::take_portal_value(GVariant* value) {
    value = unboxed(value);
    // A value that is not a uint32 after unboxing leaves portal empty instead of keeping an older
    // value.
    settings_.portal = std::nullopt;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
        settings_.portal = portal_scheme(g_variant_get_uint32(value));
    if (value) g_variant_unref(value);
}

}  // namespace shell::gtk
