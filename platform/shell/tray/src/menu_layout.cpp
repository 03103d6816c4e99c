/*
 * Converts a menu container's entries into a MenuNode tree and estimates the memory that tree
 * holds. node_of recurses back into layout_of for submenus, so the tree nests as deeply as the
 * source menu.
 */
#include "shell/tray/menu_layout.hpp"

namespace shell::tray {

namespace {

// Plain and predefined items keep the default kind; only checkable items become Check. Predefined
// entries carry only text, separators only kind.
MenuNode node_of(const MenuEntry& entry) {
    MenuNode node;
    node.id = entry.id();
    switch (entry.kind()) {
        case MenuEntryKind::Item: {
            const MenuItem& item = *entry.as_item();
            node.label = item.text();
            node.enabled = item.is_enabled();
            if (item.is_checkable()) {
                node.kind = MenuNode::Kind::Check;
                node.checked = item.is_checked();
            }
            break;
        }
        case MenuEntryKind::Submenu: {
            const Submenu& submenu = *entry.as_submenu();
            node.kind = MenuNode::Kind::Submenu;
            node.label = submenu.title();
            node.enabled = submenu.is_enabled();
            node.children = layout_of(submenu);
            break;
        }
        case MenuEntryKind::Predefined: node.label = entry.as_predefined()->text(); break;
        case MenuEntryKind::Separator: node.kind = MenuNode::Kind::Separator; break;
    }
    return node;
}

}  // namespace

MenuLayout layout_of(const MenuContainer& menu) {
    MenuLayout layout;
    for (const auto& entry : menu.items()) layout.push_back(node_of(entry));
    return layout;
}

// A leaf with id "quit" and label "Quit" costs kPerNode + 8 + 4: the id counts twice (node and map
// key), the label once.
std::size_t held_bytes(const MenuLayout& layout) {
    // A node, and the two map entries by which the export numbers it.
    constexpr std::size_t kPerNode = sizeof(MenuNode) + 2 * 64;
    std::size_t bytes = 0;
    for (const MenuNode& node : layout)
        bytes += kPerNode + 2 * node.id.size() + node.label.size() + held_bytes(node.children);
    return bytes;
}

}  // namespace shell::tray
