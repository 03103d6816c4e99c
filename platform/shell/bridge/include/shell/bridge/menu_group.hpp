// The menu group: menus, submenus and items that a page builds on the
// shell's menu model, kept in the resource table; shown by the backend as
// a context menu or in the menu bar's place, there until the document that
// set it goes. A click on an item that a page made reaches that page as
// the application event "menu".
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge/command_group.hpp"
#include "shell/bridge/event_hub.hpp"
#include "shell/bridge/resource_table.hpp"
#include "shell/menu.hpp"

namespace shell {

// The name of the application event that carries a click to the page.
inline constexpr std::string_view kMenuEvent = "menu";

// The longest text a page may give a menu entry (an item's text, a
// submenu's title, a predefined item's): the menu bar, a popup and a tray
// host show it on one line, and 1024 bytes are more than 340 characters in
// any script, wider than a screen at any legible size.
inline constexpr std::size_t kMaxMenuTextBytes = 1024;

// A point in a web view, in the page's CSS pixels from its top left corner.
struct ViewPoint {
    double x = 0;
    double y = 0;

    // The nearest point of a view `width` × `height` pixels large, so that a
    // menu asked for beyond an edge opens at that edge; a coordinate that is
    // no finite number counts as 0.
    ViewPoint clamped_to(int width, int height) const;
};

// Where the backend shows menus.
class MenuPresenter {
public:
    virtual ~MenuPresenter() = default;
    // Puts a page's `menu` where the menu bar is, in place of the one shown;
    // the application's own menu is kept for its return.
    virtual Status show_as_menu_bar(const Menu& menu) = 0;
    // Puts the application's own menu back in the menu bar's place, with
    // its entries and shortcuts as they are now.
    virtual Status restore_app_menu() = 0;
    // Shows `menu` as a context menu in the window `window_label`, at
    // `at` in its web view, or at the pointer.
    virtual Status popup(std::string_view window_label, const Menu& menu, std::optional<ViewPoint> at) = 0;
};

class MenuResource final : public Resource {
public:
    explicit MenuResource(Menu menu) : menu_(std::move(menu)) {}
    std::string_view kind() const override { return "a menu"; }
    const Menu& menu() const { return menu_; }

private:
    Menu menu_;
};

// A submenu, an item or a predefined item (separators included). The
// entry holds the bytes of its id and texts against its page's document
// itself (TextCharge), since it lives on in the menus that show it after
// its number was closed.
class MenuEntryResource final : public Resource {
public:
    explicit MenuEntryResource(MenuEntry entry) : entry_(std::move(entry)) {}
    std::string_view kind() const override;
    const MenuEntry& entry() const { return entry_; }

private:
    MenuEntry entry_;
};

class MenuGroup final : public CommandGroup {
public:
    // Without a presenter, popup and the menu-bar commands are "not available here".
    MenuGroup(ResourceTable& resources, std::shared_ptr<MenuPresenter> presenter)
        : resources_(resources), presenter_(std::move(presenter)) {}
    bool handle(std::string_view command, const PageCall& call) override;
    // The document of the web view `webview` went: if it put its menu in
    // the menu bar's place, the application's own menu comes back.
    void forget_webview(const AppHandle& app, std::string_view webview);

private:
    bool create(const PageCall& call);
    bool set_as_menu_bar(const PageCall& call);

    ResourceTable& resources_;
    std::shared_ptr<MenuPresenter> presenter_;
    std::atomic<std::uint64_t> next_item_ = 1;
    // The web view whose document's menu is in the menu bar's place, if a
    // page's is; touched on the main thread only.
    std::optional<std::string> menu_bar_owner_;
};

// Hands a click on the item with the model id `item_id` to the page that
// made it, as the application event "menu" with the item's resource number,
// its id as the page gave it and, for a check item, its state. False when
// no page made that item: the program's own items are the program's.
bool deliver_menu_click(const ResourceTable& resources, EventHub& events, std::string_view item_id);

// The id of a menu entry as the page that made it gave it.
std::string page_entry_id(const MenuEntry& entry);

}  // namespace shell
