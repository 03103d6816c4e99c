/*
 * Serves a MenuLayout to a tray host over the com.canonical.dbusmenu interface. The constructor
 * numbers the entries into `entries_`, a flat map from number to node and child numbers, with 0 as
 * the root. export_on registers the object; the host's layout and property calls are then answered
 * from that map, and its click events become calls of the Clicked handler. set_layout renumbers,
 * reusing each entry's earlier number by its key, and then signals either a new layout or only the
 * changed properties. AboutToShow runs the Opening handler, which may call set_layout, and reports
 * whether the revision moved.
 */
#include "dbus_menu.hpp"

#include <cstring>
#include <utility>

namespace shell::tray {

namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";

// Parsed in export_on, and its interface given to the registration; the properties declared here
// are served by on_get_property and the methods by on_method_call.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// In dbusmenu labels an underscore marks the access key; the menu model
// has no access keys, so its underscores are literal.
std::string escaped_label(const std::string& text) {
    // For example "a_b" becomes "a__b".
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

bool wanted(const char* const* names, const char* name) {
    // A null or empty list means every property is wanted; e.g. the list {"label", nullptr} wants
    // only "label".
    if (names == nullptr || names[0] == nullptr) return true;
    for (const char* const* n = names; *n != nullptr; ++n)
        if (std::strcmp(*n, name) == 0) return true;
    return false;
}

void add(GVariantBuilder* builder, const char* const* names, const char* name, GVariant* value) {
    if (wanted(names, name)) {
        g_variant_builder_add(builder, "{sv}", name, value);
    } else {
        // g_variant_new_* returns a floating reference, so a value left out is sunk and released
        // here to free it; one that is added is taken over by the builder.
        g_variant_unref(g_variant_ref_sink(value));
    }
}

// Whether two layouts have the same entries in the same places, so that a
// host needs only the changed properties.
bool same_shape(const std::vector<MenuNode>& a, const std::vector<MenuNode>& b) {
    // Compares kind, id and children, recursively, but not label, enabled or checked, which
    // same_properties compares: a renamed item keeps the shape, an added or moved one changes it.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].id != b[i].id || !same_shape(a[i].children, b[i].children))
            return false;
    }
    return true;
}

bool same_properties(const MenuNode& a, const MenuNode& b) {
    return a.label == b.label && a.enabled == b.enabled && a.checked == b.checked;
}

}  // namespace

DbusMenu::DbusMenu(MenuLayout layout, Clicked clicked, Opening opening)
    : layout_(std::move(layout)), clicked_(std::move(clicked)), opening_(std::move(opening)) {
    number_entries();
}

bool DbusMenu::refresh() {
    // The opening handler may call set_layout, which raises revision_ only when the layout really
    // differs, so the answer tells the host whether it must fetch the layout again.
    const std::uint32_t before = revision_;
    if (opening_) opening_();
    return revision_ != before;
}

DbusMenu::~DbusMenu() {
    // Both guards cover a menu never exported and one whose export failed.
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    if (introspection_ != nullptr) g_dbus_node_info_unref(introspection_);
}

Status DbusMenu::export_on(GDBusConnection* connection, const char* object_path) {
    // `this` is passed as the registration's user data, which is how the static on_method_call
    // finds the menu.
    static const GDBusInterfaceVTable vtable = {&DbusMenu::on_method_call, &DbusMenu::on_get_property, nullptr, {}};
    GError* error = nullptr;
    introspection_ = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    // When parsing fails, registration_ stays 0 and the error set by the parse is the one reported
    // below.
    if (introspection_ != nullptr)
        registration_ = g_dbus_connection_register_object(
            connection, object_path, g_dbus_node_info_lookup_interface(introspection_, kInterface), &vtable, this,
            nullptr, &error);
    // On failure connection_ stays null, so set_layout emits no signals and the destructor
    // unregisters nothing.
    if (registration_ == 0) {
        std::string message = std::string("cannot export the tray menu: ") + error->message;
        g_error_free(error);
        return fail(message);
    }
    connection_ = connection;
    path_ = object_path;
    return result::ok_unit;
}

void DbusMenu::number_entries() {
    // A fresh map is filled instead of clearing numbers_, because number_children reads numbers_
    // to reuse the previous layout's numbers; replacing it afterwards drops the keys of entries
    // that are gone.
    std::map<std::string, std::int32_t> numbers;
    std::map<std::string, int> seen;
    entries_.clear();
    // The root has a null node, which properties_of and the event handling treat as the container
    // of the top-level entries.
    entries_[0] = Flat{};
    number_children(layout_, 0, seen, numbers);
    numbers_ = std::move(numbers);
}

void DbusMenu::number_children(const std::vector<MenuNode>& nodes, std::int32_t parent,
                               std::map<std::string, int>& seen, std::map<std::string, std::int32_t>& numbers) {
    for (const MenuNode& node : nodes) {
        // The same entry may stand in several places; each place is an
        // entry of its own for the host.
        std::string key = node.id;
        // `seen` spans the whole tree in depth-first order: for an id "quit" in two places, the
        // first key is "quit" and the second "quit" with a \x1f separator and "1", so each place
        // keeps a number of its own across layouts.
        if (int n = seen[node.id]++; n > 0) key += '\x1f' + std::to_string(n);
        std::int32_t number;
        // A key from the previous layout keeps its number, so a host holding that number still
        // reaches the same entry; new keys take next_number_, which only grows, so a removed
        // entry's number is not given to another.
        if (auto old = numbers_.find(key); old != numbers_.end()) {
            number = old->second;
        } else {
            number = next_number_++;
        }
        numbers[key] = number;
        // Flat points at the node inside layout_, so entries_ is valid only as long as that layout
        // is; set_layout therefore renumbers right after replacing it.
        entries_[number] = Flat{&node, {}};
        // Children are appended in layout order, the order in which GetLayout reports them.
        entries_[parent].children.push_back(number);
        // Children of any kind other than Submenu are not numbered, so the host never sees them.
        if (node.kind == MenuNode::Kind::Submenu) number_children(node.children, number, seen, numbers);
    }
}

void DbusMenu::set_layout(MenuLayout layout) {
    // An equal layout changes nothing, not even the revision, so refresh reports that no update is
    // needed.
    if (layout == layout_) return;
    const bool reshaped = !same_shape(layout_, layout);
    MenuLayout old = std::move(layout_);
    std::map<std::int32_t, const MenuNode*> before;
    // The old number-to-node map lets each number be compared with its former node when the shape
    // is unchanged; the pointers stay valid because `old` still owns those nodes.
    for (const auto& [number, flat] : entries_) before[number] = flat.node;
    layout_ = std::move(layout);
    // `before` points into `old`, which lives until the end of this function.
    number_entries();
    // The revision grows even when the menu is not exported, so refresh sees the change either
    // way.
    ++revision_;
    if (connection_ == nullptr) return;
    if (reshaped) {
        // Parent 0 asks the host to fetch the whole tree again at the new revision.
        g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface, "LayoutUpdated",
                                      g_variant_new("(ui)", revision_, 0), nullptr);
        return;
    }
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    bool any = false;
    // With the same shape every key, and so every number, is the same as before, so
    // `before[number]` holds the old node; the root, with its null node, is skipped.
    for (const auto& [number, flat] : entries_) {
        if (flat.node == nullptr || same_properties(*before[number], *flat.node)) continue;
        // Null names send every property of the entry, not only those that changed: a new label
        // alone sends label and enabled (plus the toggle properties for a Check entry).
        g_variant_builder_add(&updated, "(i@a{sv})", number, properties_of(number, nullptr));
        any = true;
    }
    if (!any) {
        // The builder was initialised, so it is cleared to free it when nothing is sent.
        g_variant_builder_clear(&updated);
        return;
    }
    g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface, "ItemsPropertiesUpdated",
                                  g_variant_new("(a(ia{sv})a(ias))", &updated, nullptr), nullptr);
}

// Returns a floating a{sv}. For example, a checked Check entry gets label, enabled, toggle-type
// "checkmark" and toggle-state 1, while a Separator gets only its type.
GVariant* DbusMenu::properties_of(std::int32_t number, const char* const* names) const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    const MenuNode* node = entries_.at(number).node;
    if (node == nullptr) {
        // The root carries only children-display, which marks it as the container of the top-level
        // entries.
        add(&builder, names, "children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&builder);
    }
    if (node->kind == MenuNode::Kind::Separator) {
        add(&builder, names, "type", g_variant_new_string("separator"));
        return g_variant_builder_end(&builder);
    }
    add(&builder, names, "label", g_variant_new_string(escaped_label(node->label).c_str()));
    add(&builder, names, "enabled", g_variant_new_boolean(node->enabled));
    if (node->kind == MenuNode::Kind::Check) {
        add(&builder, names, "toggle-type", g_variant_new_string("checkmark"));
        add(&builder, names, "toggle-state", g_variant_new_int32(node->checked ? 1 : 0));
    }
    if (node->kind == MenuNode::Kind::Submenu)
        add(&builder, names, "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&builder);
}

// A negative depth is passed down unchanged and means no limit, a positive one counts down, and 0
// gives an empty child array: depth 1 on the root returns the top-level entries without their
// children.
GVariant* DbusMenu::layout_of(std::int32_t number, std::int32_t depth, const char* const* names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (depth != 0) {
        for (std::int32_t child : entries_.at(number).children)
            g_variant_builder_add(&children, "v", layout_of(child, depth < 0 ? depth : depth - 1, names));
    }
    return g_variant_new("(i@a{sv}av)", number, properties_of(number, names), &children);
}

// An unknown number is an error to the caller. Any known number gets its empty reply before the
// handler runs, so the host is answered even if the handler destroys the menu; only clicks on
// enabled Item or Check entries reach the handler, and other events are acknowledged and dropped.
void DbusMenu::handle_event(std::int32_t number, const char* event_id, GDBusMethodInvocation* invocation) {
    auto entry = entries_.find(number);
    if (entry == entries_.end()) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "no menu entry %d", number);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const MenuNode* node = entry->second.node;
    if (std::strcmp(event_id, "clicked") != 0 || node == nullptr || !node->enabled) return;
    if (node->kind != MenuNode::Kind::Item && node->kind != MenuNode::Kind::Check) return;
    // Copies, because the handler may destroy this menu.
    Clicked clicked = clicked_;
    std::string id = node->id;
    if (clicked) clicked(id);
}

void DbusMenu::on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_pointer) {
    auto* self = static_cast<DbusMenu*>(self_pointer);
    if (std::strcmp(method, "GetLayout") == 0) {
        std::int32_t parent = 0;
        std::int32_t depth = -1;
        const char** names = nullptr;
        // `^a&s` gives a null-terminated array whose strings point into `parameters`, so only the
        // array itself is freed with g_free.
        g_variant_get(parameters, "(ii^a&s)", &parent, &depth, &names);
        if (!self->entries_.contains(parent)) {
            g_free(names);
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                  "no menu entry %d", parent);
            return;
        }
        GVariant* layout = self->layout_of(parent, depth, names);
        g_free(names);
        // `@` takes in the floating layout, so the reply owns it.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", self->revision_, layout));
    } else if (std::strcmp(method, "GetGroupProperties") == 0) {
        GVariantIter* ids = nullptr;
        const char** names = nullptr;
        g_variant_get(parameters, "(ai^a&s)", &ids, &names);
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
        std::vector<std::int32_t> wanted_ids;
        std::int32_t id = 0;
        while (g_variant_iter_next(ids, "i", &id)) wanted_ids.push_back(id);
        g_variant_iter_free(ids);
        // No ids asks for every entry.
        if (wanted_ids.empty())
            for (const auto& [number, flat] : self->entries_) wanted_ids.push_back(number);
        // Unknown ids are left out without an error here, unlike in GetLayout and Event, which
        // fail on them.
        for (std::int32_t number : wanted_ids)
            if (self->entries_.contains(number))
                g_variant_builder_add(&out, "(i@a{sv})", number, self->properties_of(number, names));
        g_free(names);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    } else if (std::strcmp(method, "GetProperty") == 0) {
        std::int32_t number = 0;
        const char* name = nullptr;
        g_variant_get(parameters, "(i&s)", &number, &name);
        GVariant* value = nullptr;
        if (self->entries_.contains(number)) {
            // A one-name list limits properties_of to that property; a property the entry lacks,
            // such as toggle-state on a plain item, leaves `value` null, and the call fails.
            const char* names[] = {name, nullptr};
            // Sinking makes the floating dictionary an owned reference that can be released after
            // the lookup, which returns a reference of its own.
            GVariant* properties = g_variant_ref_sink(self->properties_of(number, names));
            value = g_variant_lookup_value(properties, name, nullptr);
            g_variant_unref(properties);
        }
        if (value == nullptr) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                  "menu entry %d has no property %s", number, name);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        // The reply has taken its own reference, so the one from the lookup is released here.
        g_variant_unref(value);
    } else if (std::strcmp(method, "Event") == 0) {
        std::int32_t number = 0;
        const char* event_id = nullptr;
        // The event's data and timestamp are skipped by passing null for them.
        g_variant_get(parameters, "(i&svu)", &number, &event_id, nullptr, nullptr);
        self->handle_event(number, event_id, invocation);
    } else if (std::strcmp(method, "EventGroup") == 0) {
        // Events of a group are reported one by one; only clicks matter.
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        std::vector<std::string> clicked_ids;
        std::int32_t number = 0;
        const char* event_id = nullptr;
        // Unknown numbers go into idErrors instead of failing the whole call; clicks are collected
        // and handed out only after the reply is sent and the iterator freed.
        while (g_variant_iter_next(events, "(i&svu)", &number, &event_id, nullptr, nullptr)) {
            auto entry = self->entries_.find(number);
            if (entry == self->entries_.end()) {
                g_variant_builder_add(&errors, "i", number);
                continue;
            }
            const MenuNode* node = entry->second.node;
            if (std::strcmp(event_id, "clicked") == 0 && node != nullptr && node->enabled &&
                (node->kind == MenuNode::Kind::Item || node->kind == MenuNode::Kind::Check))
                clicked_ids.push_back(node->id);
        }
        g_variant_iter_free(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
        // Copied so that the remaining clicks are still delivered if the first one destroys the
        // menu.
        Clicked clicked = self->clicked_;
        if (clicked)
            for (const auto& id : clicked_ids) clicked(id);
    } else if (std::strcmp(method, "AboutToShow") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", self->refresh()));
    } else if (std::strcmp(method, "AboutToShowGroup") == 0) {
        // One refresh serves the whole group: the menu is taken whole.
        GVariantBuilder updates;
        g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
        // Only 0, the root, is ever reported as needing an update, since a refresh replaces the
        // whole layout; idErrors is always empty.
        if (self->refresh()) g_variant_builder_add(&updates, "i", 0);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ai@ai)", &updates, g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "no method %s", method);
    }
}

GVariant* DbusMenu::on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                    GError** error, gpointer) {
    // The four properties have fixed values: version 3, left-to-right text, normal status and an
    // empty list of icon folders; any other name fails with UNKNOWN_PROPERTY and a null value.
    if (std::strcmp(name, "Version") == 0) return g_variant_new_uint32(3);
    if (std::strcmp(name, "TextDirection") == 0) return g_variant_new_string("ltr");
    if (std::strcmp(name, "Status") == 0) return g_variant_new_string("normal");
    if (std::strcmp(name, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

}  // namespace shell::tray
