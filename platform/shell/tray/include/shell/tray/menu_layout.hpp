// A tray icon's menu as the desktop's host shows it: a plain tree of
// entries, taken from the shell's menu model whenever that changes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shell/menu.hpp"

namespace shell::tray {

struct MenuNode {
    enum class Kind { Item, Check, Submenu, Separator };

    Kind kind = Kind::Item;
    // Reported back when the entry is clicked.
    std::string id;
    std::string label;
    bool enabled = true;
    bool checked = false;            // Check only
    std::vector<MenuNode> children;  // Submenu only

    friend bool operator==(const MenuNode&, const MenuNode&) = default;
};

// The top-level entries of a menu.
using MenuLayout = std::vector<MenuNode>;

// The entries of `menu` as they are now, submenus included. Predefined
// items are plain items with their text; what a click on one does is for
// the owner of the icon to decide.
MenuLayout layout_of(const MenuContainer& menu);

// About how much memory an exported layout keeps: its nodes with their ids
// and labels, and each id once more where the export numbers its entries.
std::size_t held_bytes(const MenuLayout& layout);

}  // namespace shell::tray
