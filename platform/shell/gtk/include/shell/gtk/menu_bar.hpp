// Shows the shell's menu model as the GTK application's menu bar.
//
// Every submenu becomes a GMenu whose separators start new sections; every
// item becomes an application action whose activation is the shell's menu
// event. Predefined items are handed back to the owner, which carries them
// out natively. Changes of the model arrive as MenuObserver calls on the
// main thread: a new label replaces the item in its section, an enabled
// change toggles its action, a check item's state is its action's state,
// a changed item list, shortcut or icon renders the bar anew into the
// same model. A check item toggles its state before its menu event.
//
// The same rendering serves context menus: made with
// `Placement::Popup`, it fills its model without installing it as the
// application's menu bar.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/menu.hpp"

namespace shell::gtk {

class MenuBar final : public MenuObserver {
public:
    using ItemClicked = std::function<void(const MenuEvent&)>;
    using PredefinedClicked = std::function<void(PredefinedKind)>;

    enum class Placement { MenuBar, Popup };

    MenuBar(GtkApplication* app, ItemClicked on_item, PredefinedClicked on_predefined,
            Placement placement = Placement::MenuBar);
    ~MenuBar() override;
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    // Renders `menu` into the application's menu bar, which is installed
    // once and afterwards only changes its contents.
    Status show(const Menu& menu);
    // Empties the menu bar and removes every action it added.
    void clear();

    // The rendered model, for tests and diagnostics.
    GMenuModel* model() const { return G_MENU_MODEL(root_.get()); }

    void text_changed(const MenuItem& item) override;
    void enabled_changed(const MenuItem& item) override;
    void items_changed(std::string_view container_id) override;
    void checked_changed(const MenuItem& item) override;
    void looks_changed(const MenuItem& item) override;

private:
    struct PlacedItem {
        MenuItem item;
        GMenu* section;  // owned through root_
        std::string action;
    };

    Status render_container(const MenuContainer& container, GMenu* target);
    void add_item(const MenuItem& item, GMenu* section);
    void add_predefined(const PredefinedMenuItem& item, GMenu* section);
    std::string new_action(std::function<void()> activate, bool enabled,
                           std::optional<bool> checked = std::nullopt);
    void remove_actions();
    void render_later();
    bool shows(const MenuItem& item) const;

    GtkApplication* app_;
    ItemClicked on_item_;
    PredefinedClicked on_predefined_;
    Placement placement_;
    std::optional<Menu> menu_;
    GObjectPtr<GMenu> root_;
    std::vector<PlacedItem> placed_;
    // The ids of the shown menu and its submenus: changes of other menus
    // (a page's, not shown here) need no new rendering.
    std::vector<std::string> containers_;
    std::vector<std::string> actions_;
    std::vector<std::unique_ptr<std::function<void()>>> activations_;
    unsigned next_action_ = 0;
    unsigned rerender_source_ = 0;
};

}  // namespace shell::gtk
