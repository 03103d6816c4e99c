/*
 * Publishes a tray icon as an org.kde.StatusNotifierItem with a dbusmenu menu, on a D-Bus
 * connection of its own. create runs Impl's steps in order: connect, export the item object and
 * the menu, request a per-process bus name, then register with the watcher under that name. Hosts
 * read properties on demand from Impl::state, so each setter updates state and, where the
 * interface has a signal, emits it. Method calls and menu callbacks reach the owner's handlers
 * after the reply is sent. Once the connection closes or a signal fails, gone_because holds the
 * reason that on_bus reports.
 */
#include "shell/tray/status_notifier_item.hpp"

#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "dbus_menu.hpp"
#include "watcher_registration.hpp"

namespace shell::tray {

namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
// Also returned by the Menu property, so hosts find the DbusMenu exported there.
constexpr const char* kMenuPath = "/MenuBar";

// Every property is read-only and served by property(); the four methods go to call().
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="ContextMenu">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="Activate">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="Scroll">
      <arg type="i" name="delta" direction="in"/>
      <arg type="s" name="orientation" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg type="s" name="status"/>
    </signal>
  </interface>
</node>)xml";

// Takes ownership of error and frees it; a null error gives "unknown error".
std::string error_text(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// One (width, height, ARGB bytes) entry for an icon, or an empty array without one, which is how
// the unset overlay, attention and tooltip pixmaps are sent.
GVariant* pixmaps_of(const std::optional<Pixmap>& icon) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    if (icon) {
        // The ARGB form lives only until the message is sent.
        auto* argb = new std::vector<std::uint8_t>(icon->argb());
        // The variant uses the vector's bytes in place and calls the deleter when it is released,
        // which frees the vector.
        GVariant* bytes = g_variant_new_from_data(
            G_VARIANT_TYPE_BYTESTRING, argb->data(), argb->size(), TRUE,
            [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, argb);
        g_variant_builder_add(&builder, "(ii@ay)", icon->width(), icon->height(), bytes);
    }
    return g_variant_builder_end(&builder);
}

// Any status other than Active is reported as Passive.
const char* status_text(ItemStatus status) { return status == ItemStatus::Active ? "Active" : "Passive"; }

// A name that no other item on the bus has: the connection's unique name
// (":1.42") is unique there already.
std::string item_bus_name(GDBusConnection* connection) {
    // With pid 1234 and unique name ":1.42" the result is "org.kde.StatusNotifierItem-1234-1_42".
    std::string suffix;
    for (const char* c = g_dbus_connection_get_unique_name(connection); *c != '\0'; ++c) {
        if (*c == ':') continue;
        suffix += *c == '.' ? '_' : *c;
    }
    return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + suffix;
}

}  // namespace

struct StatusNotifierItem::Impl {
    // state.menu is moved into DbusMenu at export and no longer holds the layout afterwards.
    ItemState state;
    ItemHandlers handlers;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* introspection = nullptr;
    unsigned registration = 0;
    // Id of the "closed" handler; it is disconnected before the connection is closed.
    unsigned closed_handler = 0;
    std::string bus_name;
    std::unique_ptr<DbusMenu> menu;
    std::unique_ptr<WatcherRegistration> with_watcher;
    // Why the item is no longer on the bus; empty while it is.
    std::string gone_because;

    Impl(ItemState s, ItemHandlers h) : state(std::move(s)), handlers(std::move(h)) {}

    // Teardown runs in reverse of create: watcher registration, item object and menu go before the
    // connection is flushed, its name released and it is closed. Disconnecting the closed handler
    // first keeps on_closed from running with a dying Impl. Each step checks for what a failed
    // create left unset.
    ~Impl() {
        with_watcher.reset();
        if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
        menu.reset();
        if (connection != nullptr) {
            g_signal_handler_disconnect(connection, closed_handler);
            // Replies already given (to a click that removes the item, say)
            // go out first. Closing then drops the item's name and objects
            // from the bus at once, so the host removes the icon.
            g_dbus_connection_flush_sync(connection, nullptr, nullptr);
            release_name();
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (introspection != nullptr) g_dbus_node_info_unref(introspection);
    }

    Status connect(const std::string& bus_address);
    Status export_objects();
    Status own_name();
    void release_name();
    void emit(const char* signal, GVariant* parameters = nullptr);
    Status on_bus() const;

    GVariant* property(const char* name) const;
    void call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);

    static void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        static_cast<Impl*>(self)->call(method, parameters, invocation);
    }
    static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                     GError** error, gpointer self) {
        GVariant* value = static_cast<Impl*>(self)->property(name);
        if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return value;
    }
    static void on_closed(GDBusConnection*, gboolean remote_peer_vanished, GError* error, gpointer self);
};

// Without an address the session bus address is looked up; a given address is only copied. The two
// flags make this a client connection to a message bus, which gives it the unique name
// item_bus_name uses.
Status StatusNotifierItem::Impl::connect(const std::string& bus_address) {
    GError* error = nullptr;
    gchar* address = bus_address.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                                         : g_strdup(bus_address.c_str());
    if (address == nullptr) return fail("no session bus for the tray icon: " + error_text(error));
    // A connection of its own, so that closing it takes everything of this
    // item off the bus and nothing else.
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (connection == nullptr) return fail("cannot connect the tray icon to the session bus: " + error_text(error));
    // The handler holds this Impl as its data, so it must be disconnected before the Impl goes.
    closed_handler = g_signal_connect(connection, "closed", G_CALLBACK(&Impl::on_closed), this);
    return result::ok_unit;
}

// The bus drops a connection that sent what it refuses, and the item with
// it; the item cannot come back on its own, so every later call says so.
void StatusNotifierItem::Impl::on_closed(GDBusConnection*, gboolean remote_peer_vanished, GError* error,
                                         gpointer self_pointer) {
    auto* self = static_cast<Impl*>(self_pointer);
    // Only the first reason is kept. A vanished peer means the bus side ended the connection;
    // otherwise the close was local and its error, if any, is appended.
    if (!self->gone_because.empty()) return;
    self->gone_because = remote_peer_vanished ? "the bus closed its connection" : "its connection closed";
    if (!remote_peer_vanished && error != nullptr) self->gone_because += std::string(": ") + error->message;
}

void StatusNotifierItem::Impl::emit(const char* signal, GVariant* parameters) {
    GError* error = nullptr;
    // A floating parameters value is consumed by the call. A failure marks the item gone unless a
    // reason is already recorded.
    if (g_dbus_connection_emit_signal(connection, nullptr, kItemPath, kInterface, signal, parameters, &error)) return;
    if (gone_because.empty()) gone_because = std::string("announcing ") + signal + " failed: " + error->message;
    g_error_free(error);
}

Status StatusNotifierItem::Impl::on_bus() const {
    std::string reason = gone_because;
    // The bus thread marks the connection closed before the "closed"
    // signal reaches this one: a call in between is told too.
    if (reason.empty() && g_dbus_connection_is_closed(connection)) reason = "its connection closed";
    if (reason.empty()) return result::ok_unit;
    return fail("the tray icon is gone from the session bus: " + reason);
}

Status StatusNotifierItem::Impl::export_objects() {
    // Static so it outlives the registration. No set_property handler: every property is
    // read-only.
    static const GDBusInterfaceVTable vtable = {&Impl::on_method_call, &Impl::on_get_property, nullptr, {}};
    GError* error = nullptr;
    // A parse failure leaves registration at 0, so the check below reports that error too.
    introspection = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    if (introspection != nullptr)
        registration = g_dbus_connection_register_object(connection, kItemPath,
                                                         g_dbus_node_info_lookup_interface(introspection, kInterface),
                                                         &vtable, this, nullptr, &error);
    if (registration == 0) return fail("cannot export the tray icon: " + error_text(error));
    // The exported menu is the one copy of the layout.
    menu = std::make_unique<DbusMenu>(std::move(state.menu), [this](const std::string& id) {
        // Copied, because the handler may destroy this item.
        auto clicked = handlers.menu_clicked;
        if (clicked) clicked(id);
    }, [this] {
        if (handlers.menu_opening) handlers.menu_opening();
    });
    return menu->export_on(connection, kMenuPath);
}

Status StatusNotifierItem::Impl::own_name() {
    // Set before the request, so release_name tries it even when the request failed.
    bus_name = item_bus_name(connection);
    GError* error = nullptr;
    // RequestName's do-not-queue flag and primary-owner reply: any other answer, such as the name
    // already being owned, fails.
    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", bus_name.c_str(), kDoNotQueue),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) return fail("cannot name the tray icon on the bus: " + error_text(error));
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != kPrimaryOwner) return fail("the bus name " + bus_name + " is taken");
    return result::ok_unit;
}

// The bus drops a closed connection's names only once it notices the close;
// releasing the name first, and waiting for the answer, means the item is
// gone for every other client when its removal returns.
void StatusNotifierItem::Impl::release_name() {
    // Empty when own_name never ran. The call waits at most 1000 ms and its result and errors are
    // ignored, as the connection closes right after.
    if (bus_name.empty()) return;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName",
                                                  g_variant_new("(s)", bus_name.c_str()), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
}

// Returns a new floating value, or null for a name not served, which on_get_property turns into an
// UnknownProperty error. Overlay, attention and movie values are always empty and WindowId is 0.
GVariant* StatusNotifierItem::Impl::property(const char* name) const {
    auto is = [name](const char* candidate) { return std::strcmp(name, candidate) == 0; };
    if (is("Category")) return g_variant_new_string("ApplicationStatus");
    if (is("Id")) return g_variant_new_string(state.id.c_str());
    if (is("Title")) return g_variant_new_string(state.title.c_str());
    if (is("Status")) return g_variant_new_string(status_text(state.status));
    if (is("WindowId")) return g_variant_new_int32(0);
    if (is("IconName")) return g_variant_new_string(state.icon_name.c_str());
    if (is("IconPixmap")) return pixmaps_of(state.icon);
    if (is("OverlayIconName") || is("AttentionIconName") || is("AttentionMovieName"))
        return g_variant_new_string("");
    if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return pixmaps_of(std::nullopt);
    // The tooltip text goes in the third field; icon name, pixmaps and the last string stay empty.
    if (is("ToolTip"))
        return g_variant_new("(s@a(iiay)ss)", "", pixmaps_of(std::nullopt), state.tooltip.c_str(), "");
    if (is("IconThemePath")) return g_variant_new_string(state.icon_theme_path.c_str());
    if (is("Menu")) return g_variant_new_object_path(kMenuPath);
    if (is("ItemIsMenu")) return g_variant_new_boolean(state.item_is_menu);
    return nullptr;
}

void StatusNotifierItem::Impl::call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    // The reply goes first and the handler last, because the handler may
    // destroy this item. Handlers are copied for the same reason.
    std::int32_t a = 0;
    std::int32_t b = 0;
    if (std::strcmp(method, "Scroll") == 0) {
        const char* orientation = nullptr;
        // &s borrows the string from parameters, so orientation is read before the reply. Any
        // orientation but "horizontal", in any letter case, counts as vertical.
        g_variant_get(parameters, "(i&s)", &a, &orientation);
        auto direction = g_ascii_strcasecmp(orientation, "horizontal") == 0 ? ScrollOrientation::Horizontal
                                                                            : ScrollOrientation::Vertical;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        auto handler = handlers.scroll;
        if (handler) handler(a, direction);
        return;
    }
    // Every other method of the interface takes two ints. ContextMenu and any name not matched
    // below get the reply and no handler.
    g_variant_get(parameters, "(ii)", &a, &b);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // ContextMenu has no effect: the menu is exported for the host to show.
    std::function<void(std::int32_t, std::int32_t)> handler;
    if (std::strcmp(method, "Activate") == 0) handler = handlers.activate;
    if (std::strcmp(method, "SecondaryActivate") == 0) handler = handlers.secondary_activate;
    if (handler) handler(a, b);
}

// ---- StatusNotifierItem

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(ItemState state, ItemHandlers handlers,
                                                                       const std::string& bus_address) {
    // Each step stops on failure, and ~Impl then undoes what earlier steps set up. Objects are
    // exported before the name is requested, and the watcher gets the name only once it is owned.
    auto impl = std::make_unique<Impl>(std::move(state), std::move(handlers));
    if (auto connected = impl->connect(bus_address); !connected) return result::err(std::move(connected).error());
    if (auto exported = impl->export_objects(); !exported) return result::err(std::move(exported).error());
    if (auto named = impl->own_name(); !named) return result::err(std::move(named).error());
    impl->with_watcher = std::make_unique<WatcherRegistration>(impl->connection, impl->bus_name);
    return std::unique_ptr<StatusNotifierItem>(new StatusNotifierItem(std::move(impl)));
}

StatusNotifierItem::StatusNotifierItem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StatusNotifierItem::~StatusNotifierItem() = default;

// state().menu was emptied at export; the current layout is in menu().
const ItemState& StatusNotifierItem::state() const { return impl_->state; }
const std::string& StatusNotifierItem::bus_name() const { return impl_->bus_name; }
Status StatusNotifierItem::on_bus() const { return impl_->on_bus(); }

// The interface has no signal for Id, so only later reads see the change.
void StatusNotifierItem::set_id(std::string id) { impl_->state.id = std::move(id); }

void StatusNotifierItem::set_title(std::string title) {
    impl_->state.title = std::move(title);
    impl_->emit("NewTitle");
}

void StatusNotifierItem::set_tooltip(std::string tooltip) {
    impl_->state.tooltip = std::move(tooltip);
    impl_->emit("NewToolTip");
}

void StatusNotifierItem::set_icon(std::optional<Pixmap> icon) {
    impl_->state.icon = std::move(icon);
    impl_->emit("NewIcon");
}

void StatusNotifierItem::set_icon_file(std::string icon_name, std::string icon_theme_path) {
    impl_->state.icon_name = std::move(icon_name);
    impl_->state.icon_theme_path = std::move(icon_theme_path);
    impl_->emit("NewIcon");
}

void StatusNotifierItem::set_status(ItemStatus status) {
    impl_->state.status = status;
    // NewStatus is the one signal carrying a value, the new status text.
    impl_->emit("NewStatus", g_variant_new("(s)", status_text(status)));
}

// Stored without a signal, like the id.
void StatusNotifierItem::set_item_is_menu(bool item_is_menu) { impl_->state.item_is_menu = item_is_menu; }

// DbusMenu keeps the layout and announces the change on its own object.
void StatusNotifierItem::set_menu(MenuLayout menu) { impl_->menu->set_layout(std::move(menu)); }

const MenuLayout& StatusNotifierItem::menu() const { return impl_->menu->layout(); }

}  // namespace shell::tray
