// A tray icon on the Linux desktop: a StatusNotifierItem on the session
// bus with its menu exported as com.canonical.dbusmenu.
//
// Each item has a bus connection of its own, on which it owns the name
// "org.kde.StatusNotifierItem-<pid>-<n>" and exports /StatusNotifierItem
// and /MenuBar. It registers with org.kde.StatusNotifierWatcher whenever a
// watcher is on the bus: without one, creating the item still succeeds,
// and the icon appears once a watcher (with its host) comes; a watcher
// that restarts is registered with again, and one that refuses at first
// is asked again for a few seconds. Destroying the item closes its
// connection, so nothing of it stays on the bus. A connection of its own
// costs the program one file descriptor per item.
//
// An item whose connection is lost (the bus went away, or dropped it for a
// message it refused) is on no host any more and does not come back;
// on_bus() then says why.
//
// Everything runs on the GLib main context that is the thread's default
// when the item is created, and the handlers are called there. A handler
// may destroy the item, except where it says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/error.hpp"
#include "shell/tray/menu_layout.hpp"
#include "shell/tray/pixmap.hpp"

namespace shell::tray {

enum class ItemStatus { Active, Passive };
enum class ScrollOrientation { Vertical, Horizontal };

struct ItemState {
    std::string id;  // the host may use it to keep the icon's place
    std::string title;
    std::string tooltip;
    std::optional<Pixmap> icon;
    // An icon by name, for hosts that prefer a file: a file "<icon_name>.png"
    // in `icon_theme_path`, or a name from the desktop's icon theme.
    std::string icon_name;
    std::string icon_theme_path;
    ItemStatus status = ItemStatus::Active;
    // Asks the host to open the menu on a plain click instead of activating.
    bool item_is_menu = false;
    // The menu when the item is made; the item's exported menu takes it
    // over (see StatusNotifierItem::menu()), so that it is kept once.
    MenuLayout menu;
};

struct ItemHandlers {
    // Screen coordinates as the host gives them.
    std::function<void(std::int32_t x, std::int32_t y)> activate;
    std::function<void(std::int32_t x, std::int32_t y)> secondary_activate;
    std::function<void(std::int32_t delta, ScrollOrientation orientation)> scroll;
    // A click on an enabled item or check item of the menu, by its id.
    std::function<void(const std::string& entry_id)> menu_clicked;
    // The host is about to show the menu: the moment to set_menu() what the
    // menu is now. This handler must not destroy the item.
    std::function<void()> menu_opening;
};

class StatusNotifierItem {
public:
    // Connects to the bus at `bus_address` (a D-Bus address; empty for the
    // session bus) and puts the item on it. Fails when the bus cannot be
    // reached or the item cannot be exported there.
    static Result<std::unique_ptr<StatusNotifierItem>> create(ItemState state, ItemHandlers handlers,
                                                              const std::string& bus_address = {});
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Its state; the menu is not in it but in menu().
    const ItemState& state() const;
    const MenuLayout& menu() const;
    // The well-known name the item is found by on the bus.
    const std::string& bus_name() const;
    // Fails, saying why, once the item is gone from the bus.
    Status on_bus() const;

    // The protocol has no signal for the Id: set it before the host reads
    // it, that is before the main loop runs again after create().
    void set_id(std::string id);

    // Each change is announced with the protocol's signal for it, so that
    // the host redraws.
    void set_title(std::string title);
    void set_tooltip(std::string tooltip);
    void set_icon(std::optional<Pixmap> icon);
    void set_icon_file(std::string icon_name, std::string icon_theme_path);
    void set_status(ItemStatus status);
    void set_item_is_menu(bool item_is_menu);
    void set_menu(MenuLayout menu);

    struct Impl;

private:
    explicit StatusNotifierItem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace shell::tray
