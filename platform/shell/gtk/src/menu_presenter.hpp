// Where page-made menus are shown on GTK: in the menu bar's place, until
// the application's own menu is restored, and as a context menu (a
// GtkPopoverMenu) over a window's web view, rendered by a MenuBar of its
// own that installs nothing.
#pragma once

#include "shell/bridge/menu_group.hpp"
#include "shell/gtk/menu_bar.hpp"
#include "shell_runtime.hpp"

namespace shell::gtk {

class GtkMenuPresenter final : public MenuPresenter {
public:
    GtkMenuPresenter(ShellRuntime* runtime, std::shared_ptr<MenuBar> popup_menu)
        : runtime_(runtime), popup_menu_(std::move(popup_menu)) {}
    ~GtkMenuPresenter() override;

    Status show_as_menu_bar(const Menu& menu) override;
    Status restore_app_menu() override;
    Status popup(std::string_view window_label, const Menu& menu, std::optional<ViewPoint> at) override;

private:
    void close_popover();

    ShellRuntime* runtime_;
    std::shared_ptr<MenuBar> popup_menu_;
    GtkWidget* popover_ = nullptr;  // the open context menu, parented to a web view
};

// Tells every MenuBar of the application about changes of the model: the
// menu bar and the context menu.
class MenuObservers final : public MenuObserver {
public:
    explicit MenuObservers(std::vector<std::shared_ptr<MenuObserver>> observers)
        : observers_(std::move(observers)) {}
    void text_changed(const MenuItem& item) override;
    void enabled_changed(const MenuItem& item) override;
    void items_changed(std::string_view container_id) override;
    void checked_changed(const MenuItem& item) override;
    void looks_changed(const MenuItem& item) override;

private:
    std::vector<std::shared_ptr<MenuObserver>> observers_;
};

}  // namespace shell::gtk
