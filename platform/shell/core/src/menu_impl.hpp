// The shared state behind the menu model's handles, for the model's own
// sources.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/menu.hpp"

namespace shell::detail {

struct MenuItemImpl {
    WeakAppHandle app;
    std::string id;
    bool checkable = false;
    mutable std::mutex mutex;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator;
    std::shared_ptr<const MenuIcon> icon;
    TextCharge charge;
};

struct PlainEntryImpl {
    WeakAppHandle app;
    std::string id;
    PredefinedKind kind = PredefinedKind::About;  // unused for separators
    std::string text;
    TextCharge charge;
};

struct ContainerImpl {
    WeakAppHandle app;
    std::string id;
    std::string title;  // submenus only
    bool enabled = true;
    mutable std::mutex mutex;
    TextCharge charge;
    std::vector<MenuEntry> items;
    // The containers this one stands in, once for each place, so that a
    // change here can be checked against every menu it shows in. Touched
    // on the main thread only, where every change runs.
    std::vector<std::weak_ptr<ContainerImpl>> holders;
};

struct ContainerAccess {
    static const std::shared_ptr<ContainerImpl>& impl_of(const MenuContainer& container) { return container.impl_; }
};

}  // namespace shell::detail
