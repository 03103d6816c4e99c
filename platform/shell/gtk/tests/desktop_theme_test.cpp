// The desktop's light or dark preference as the window facts answer it:
// read from a settings portal on the session bus (a stand-in here, as
// xdg-desktop-portal answers: ReadOne, or the older Read with the value
// boxed twice) and from GTK's settings, and followed when either changes
// while the program runs. Needs a display and a session bus (the test
// command runs under Xvfb and dbus-run-session).
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "../src/desktop_theme.hpp"

namespace shell::gtk {
namespace {

// Introspection for the portal interface the test serves: ReadOne and Read each take a namespace
// and a key and return a variant, and SettingChanged carries namespace, key and value.
constexpr const char* kPortalXml = R"(<node><interface name="org.freedesktop.portal.Settings">
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>)";

// Spins the main loop, where the bus's answers arrive, until `done` holds
// or a generous bound has passed (then the expectation after it fails).
bool spin_until(const std::function<bool()>& done) {
    // Non-blocking iterations, so done() is checked again after each dispatched event.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    // Checked once more so the result reflects the state at the bound, not just the loop's exit.
    return done();
}

// The settings portal of a desktop, on a connection of its own.
class PortalStandIn {
public:
    // `with_read_one`: false is a portal of version 1, which has only Read.
    PortalStandIn(std::uint32_t scheme, bool with_read_one) : scheme_(scheme), with_read_one_(with_read_one) {
        // A connection of its own, not GLib's shared session connection, so the destructor can
        // close it without disturbing anything else in the process that uses the bus.
        char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        bus_ = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        // Without a bus, ready() stays false and each test asserts on that.
        if (!bus_) return;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
        // Static, since the registration keeps the pointer; only method calls are handled.
        static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop",
                                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // Owning the portal's well-known name makes calls to it reach this object; on_acquired
        // sets owned_.
        owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              on_acquired, nullptr, this, nullptr);
        // Waits, at most spin_until's bound, for the name to be granted before the test constructs
        // the theme.
        spin_until([this] { return owned_; });
    }
    ~PortalStandIn() {
        if (!bus_) return;
        // Releases the name, then the object, then closes the private connection.
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, registration_);
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    bool ready() const { return owned_; }

    void change(std::uint32_t scheme) {
        // Updated first, so a Read or ReadOne made after the signal agrees with it.
        scheme_ = scheme;
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                    g_variant_new_uint32(scheme)),
                                      nullptr);
        // Flushed so the signal has left before the test starts spinning for its effect.
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }
private:
    static void on_acquired(GDBusConnection*, const char*, gpointer self) { static_cast<PortalStandIn*>(self)->owned_ = true; }

    static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<PortalStandIn*>(data);
        const char* space = nullptr;
        const char* key = nullptr;
        // The two strings are borrowed from parameters and valid only during this call.
        g_variant_get(parameters, "(&s&s)", &space, &key);
        bool read_one = std::string(method) == "ReadOne";
        // A portal without ReadOne answers it as an unknown method, which the theme must treat as
        // its cue to fall back to Read.
        if (read_one && !self->with_read_one_) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "No such method");
            return;
        }
        // Only the appearance namespace's color-scheme key is known; anything else gets the
        // portal's NotFound error.
        if (std::string(space) != "org.freedesktop.appearance" || std::string(key) != "color-scheme") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                       "Requested setting not found");
            return;
        }
        GVariant* value = g_variant_new_uint32(self->scheme_);
        // Read boxes the value twice (a variant holding a variant holding the number); ReadOne
        // boxes it once.
        if (!read_one) value = g_variant_new_variant(value);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }

    std::uint32_t scheme_;
    bool with_read_one_;
    GDBusConnection* bus_ = nullptr;
    unsigned registration_ = 0;
    unsigned owner_ = 0;
    bool owned_ = false;
};

class DesktopThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Turns off accessibility setup, so GTK and its bridge do not reach for an accessibility
        // bus during the tests.
        setenv("GTK_A11Y", "none", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        gtk_init_check();
        // gtk_init_check fails without a display, which leaves no default display; the test is
        // then skipped.
        if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
        settings_ = gtk_settings_get_default();
        // Every test starts from the same light, non-dark GTK state, and TearDown restores it.
        set_gtk("Adwaita", false);
    }
    void TearDown() override {
        if (settings_) set_gtk("Adwaita", false);
    }
    void set_gtk(const char* theme_name, bool prefers_dark) {
        g_object_set(settings_, "gtk-theme-name", theme_name, "gtk-application-prefer-dark-theme", prefers_dark,
                     nullptr);
    }
    GtkSettings* settings_ = nullptr;
};

TEST_F(DesktopThemeTest, TakesThePortalsPreferenceAndFollowsItsChanges) {
    PortalStandIn portal(1, true);
    ASSERT_TRUE(portal.ready()) << "the stand-in got no name on the session bus";
    DesktopTheme theme(settings_);
    // GTK alone tells light until the portal has answered.
    EXPECT_EQ(theme.current(), Theme::light);
    ASSERT_TRUE(spin_until([&] { return theme.portal_settled(); }));
    // The test expects dark once the portal's answer of 1 has arrived.
    EXPECT_EQ(theme.current(), Theme::dark);

    portal.change(2);
    // GTK is set dark at the same time, so reaching light shows that the portal's value outranks
    // GTK's theme.
    set_gtk("Adwaita-dark", false);
    ASSERT_TRUE(spin_until([&] { return theme.current() == Theme::light; })) << "the portal's change was not followed";
    portal.change(0);
    EXPECT_TRUE(spin_until([&] { return theme.current() == Theme::dark; }))
        << "without a preference of the portal, GTK's dark theme decides";
}

TEST_F(DesktopThemeTest, ReadsAnOlderPortalThatHasOnlyRead) {
    // Built without ReadOne, so the theme gets its answer only through Read and its doubly boxed
    // value.
    PortalStandIn portal(1, false);
    ASSERT_TRUE(portal.ready());
    DesktopTheme theme(settings_);
    ASSERT_TRUE(spin_until([&] { return theme.portal_settled(); }));
    EXPECT_EQ(theme.current(), Theme::dark);
}

TEST_F(DesktopThemeTest, FollowsGtksSettingsWithoutAPortal) {
    // No portal object owns the name in this test; the theme must still settle and fall back to
    // GTK.
    DesktopTheme theme(settings_);
    ASSERT_TRUE(spin_until([&] { return theme.portal_settled(); }));
    EXPECT_EQ(theme.current(), Theme::light);
    set_gtk("Adwaita", true);
    // Checked without spinning, so the theme has to follow the change to GTK's settings
    // immediately.
    EXPECT_EQ(theme.current(), Theme::dark) << "the dark variant asked for";
    set_gtk("Adwaita", false);
    EXPECT_EQ(theme.current(), Theme::light);
    // A theme name with a dark variant suffix also counts as dark, with the dark preference left
    // off.
    set_gtk("Adwaita:dark", false);
    EXPECT_EQ(theme.current(), Theme::dark) << "a dark theme named";
}

}  // namespace
}  // namespace shell::gtk
