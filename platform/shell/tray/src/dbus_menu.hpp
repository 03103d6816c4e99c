// A menu exported as com.canonical.dbusmenu, version 3: the host asks for
// the layout and the entries' properties and reports clicks with Event.
// Entries are numbered for the protocol; an entry keeps its number while
// it stays in the menu, so that a host's open menu still points at the
// right entry after an update.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "shell/error.hpp"
#include "shell/tray/menu_layout.hpp"

namespace shell::tray {

class DbusMenu {
public:
    using Clicked = std::function<void(const std::string& entry_id)>;
    // Called before the host shows the menu; may set a new layout, but must
    // not destroy the menu.
    using Opening = std::function<void()>;

    DbusMenu(MenuLayout layout, Clicked clicked, Opening opening);
    ~DbusMenu();
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    Status export_on(GDBusConnection* connection, const char* object_path);

    // Announces the change: a new layout when entries came, went or moved,
    // otherwise only the properties that changed.
    void set_layout(MenuLayout layout);
    const MenuLayout& layout() const { return layout_; }

private:
    struct Flat {
        const MenuNode* node = nullptr;  // none for the root
        std::vector<std::int32_t> children;
    };

    static void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                     GError**, gpointer);

    void number_entries();
    void number_children(const std::vector<MenuNode>& nodes, std::int32_t parent,
                         std::map<std::string, int>& seen, std::map<std::string, std::int32_t>& numbers);
    GVariant* properties_of(std::int32_t number, const char* const* names) const;
    GVariant* layout_of(std::int32_t number, std::int32_t depth, const char* const* names) const;
    // Whether the layout changed while the owner was told of the opening.
    bool refresh();
    void handle_event(std::int32_t number, const char* event_id, GDBusMethodInvocation* invocation);

    MenuLayout layout_;
    Clicked clicked_;
    Opening opening_;
    std::map<std::string, std::int32_t> numbers_;  // key of an entry -> its number
    std::map<std::int32_t, Flat> entries_;          // number -> entry; 0 is the root
    std::int32_t next_number_ = 1;
    std::uint32_t revision_ = 1;
    GDBusConnection* connection_ = nullptr;
    std::string path_;
    GDBusNodeInfo* introspection_ = nullptr;
    unsigned registration_ = 0;
};

}  // namespace shell::tray
