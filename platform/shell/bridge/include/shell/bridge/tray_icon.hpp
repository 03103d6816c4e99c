// One tray icon that a page made: its status-notifier item, the menu and
// picture the page gave it, and the events it sends back to that page.
//
// Each string is kept once, in the item's state, which the host reads; the
// picture is shared with the page's image; the menu's layout is kept once,
// by the item's exported menu, which needs it to answer the host. What the
// icon keeps is held against its page's document: a change past that
// budget fails and changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge/page_budget.hpp"
#include "shell/error.hpp"
#include "shell/menu.hpp"
#include "shell/tray/pixmap.hpp"
#include "shell/tray/status_notifier_item.hpp"

namespace shell {

struct TrayIconOptions {
    std::string id;
    std::optional<tray::Pixmap> icon;
    std::optional<Menu> menu;
    std::string tooltip;
    std::string title;
    // The host opens the menu on a plain click, and the page hears no click.
    bool show_menu_on_left_click = true;
};

class TrayIcon {
public:
    // Receives each event as the payload the page gets, with the icon's
    // "id" in each:
    //   {"type": "click" | "secondaryClick", "x": …, "y": …}
    //   {"type": "scroll", "delta": …, "orientation": "vertical" | "horizontal"}
    //   {"type": "menu", "item": "<the menu item's id as the page gave it>"}
    using Send = std::function<void(nlohmann::json event)>;
    // A click on a menu entry, before the page hears of it; answers whether
    // the page is to hear of it (a predefined item's action is carried out
    // here instead).
    using EntryClicked = std::function<bool(const MenuEntry& entry)>;

    // Puts the icon on the session bus at `bus_address` (empty: the
    // session bus of the environment).
    // Fails, with nothing on the bus, when the page's budget does not
    // take what the icon keeps.
    static Result<std::unique_ptr<TrayIcon>> create(TrayIconOptions options, DocumentBudget budget, Send send,
                                                    EntryClicked clicked, const std::string& bus_address = {});
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    const std::string& id() const { return item_->state().id; }
    // Names an icon made without an id; the host reads it only later.
    void set_id(std::string id);
    const std::optional<Menu>& menu() const { return menu_; }
    const tray::StatusNotifierItem& item() const { return *item_; }
    // Fails, saying why, once the icon is gone from the bus.
    Status on_bus() const { return item_->on_bus(); }

    Status set_icon(std::optional<tray::Pixmap> icon);
    Status set_menu(std::optional<Menu> menu);
    Status set_title(std::string title);
    Status set_tooltip(std::string tooltip);
    void set_visible(bool visible);
    void set_show_menu_on_left_click(bool show);
    // From now on the icon is also written as a PNG file into `folder`
    // (which writable_icon_folder has checked); none stops that.
    Status set_icon_folder(std::optional<std::filesystem::path> folder);

    // Takes the menu anew from the model, for a change the page made. A
    // menu grown past the page's budget stays as it was last taken.
    void refresh_menu();

private:
    // What the icon holds against its page's budget, one hold for each
    // thing it keeps, so that a change holds only what it brings.
    struct Holds {
        BudgetHold id, title, tooltip, folder, menu;
    };

    TrayIcon(std::optional<Menu> menu, DocumentBudget budget, Send send, EntryClicked clicked);
    Result<BudgetHold> hold(std::size_t bytes) const;
    void on_menu_clicked(const std::string& entry_id);
    void emit(nlohmann::json event) const;
    // The folder the icon is written into, kept as the item's theme path.
    const std::string& icon_folder() const { return item_->state().icon_theme_path; }
    Status write_icon_file(const std::string& folder);
    void remove_icon_file();

    std::optional<Menu> menu_;
    DocumentBudget budget_;
    Holds holds_;
    Send send_;
    EntryClicked clicked_;
    std::string icon_file_;  // the name written into icon_folder(), if any
    std::unique_ptr<tray::StatusNotifierItem> item_;
};

// `path` as an existing folder inside one of `roots` (symbolic links
// resolved), or an English message why not.
Result<std::filesystem::path> writable_icon_folder(std::string_view path,
                                                   std::span<const std::filesystem::path> roots);

}  // namespace shell
