// The bounds of the menu model: what a change may add, counted in distinct
// submenus rather than in the paths through them, which a submenu standing
// in many places of many levels multiplies beyond any count.
#pragma once

#include <memory>
#include <span>

#include "menu_impl.hpp"
#include "shell/error.hpp"

namespace shell::detail {

// What `container` shows now.
MenuExtent measure(const ContainerImpl& container);

// Whether `entries` may go into `into`: no submenu among them ends up
// inside itself, and `into` and every container above it stay within the
// bounds. Main thread only, so that nothing changes meanwhile.
Status check_insert(const std::shared_ptr<ContainerImpl>& into, std::span<const MenuEntry> entries);

// Keeps the holders of the submenus among `entries` up to date as they
// go into or out of `holder`. Main thread only.
void note_inserted(std::span<const MenuEntry> entries, const std::shared_ptr<ContainerImpl>& holder);
void note_removed(const MenuEntry& entry, const ContainerImpl& holder);

}  // namespace shell::detail
