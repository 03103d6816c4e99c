#include "menu_presenter.hpp"

namespace shell::gtk {
namespace {

// The pointer's place in `view`, if the pointer is over its window.
std::optional<ViewPoint> pointer_in(GtkWidget* view) {
    GtkNative* native = gtk_widget_get_native(view);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double sx = 0, sy = 0;
    if (!surface || !pointer || !gdk_surface_get_device_position(surface, pointer, &sx, &sy, nullptr))
        return std::nullopt;
    // Surface coordinates include the window's shadow; widget ones do not.
    double nx = 0, ny = 0;
    gtk_native_get_surface_transform(native, &nx, &ny);
    double vx = 0, vy = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(native), view, sx - nx, sy - ny, &vx, &vy)) return std::nullopt;
    return ViewPoint{vx, vy};
}

// Runs `body`, which touches the menu bar, on the main thread and answers its outcome.
template <class Body>
Status on_main_thread(const AppHandle& app, Body body) {
    Status outcome = result::ok_unit;
    auto ran = app.main_thread().run_sync([&] { outcome = body(); });
    if (!ran) return ran;
    return outcome;
}

}  // namespace

GtkMenuPresenter::~GtkMenuPresenter() { close_popover(); }

Status GtkMenuPresenter::show_as_menu_bar(const Menu& menu) {
    // The page's menu is only shown: the application's own stays what
    // set_app_menu made it, for restore_app_menu.
    return on_main_thread(*runtime_->handle, [&] { return runtime_->menu_bar->show(menu); });
}

Status GtkMenuPresenter::restore_app_menu() {
    return on_main_thread(*runtime_->handle, [&]() -> Status {
        if (!runtime_->app_menu) {
            runtime_->menu_bar->clear();
            return result::ok_unit;
        }
        // Rendered from the model, so entries changed meanwhile (the
        // program's labels) show as they are now.
        return runtime_->menu_bar->show(*runtime_->app_menu);
    });
}

void GtkMenuPresenter::close_popover() {
    if (!popover_) return;
    GtkWidget* gone = popover_;
    popover_ = nullptr;
    gtk_popover_popdown(GTK_POPOVER(gone));
    gtk_widget_unparent(gone);
}

Status GtkMenuPresenter::popup(std::string_view window_label, const Menu& menu, std::optional<ViewPoint> at) {
    auto* open = runtime_->find(std::string(window_label));
    if (!open) return fail("there is no window \"" + std::string(window_label) + "\"");
    GtkWidget* view = GTK_WIDGET(open->view);
    if (!at) at = pointer_in(view);
    if (!at) at = ViewPoint{gtk_widget_get_width(view) / 2.0, gtk_widget_get_height(view) / 2.0};
    // One context menu at a time: the new one takes the old one's place
    // and its actions.
    close_popover();
    if (auto shown = popup_menu_->show(menu); !shown) return shown;

    popover_ = gtk_popover_menu_new_from_model(popup_menu_->model());
    gtk_widget_set_parent(popover_, view);
    // Inside the view, so that the menu opens on screen and the point fits an int.
    const ViewPoint inside = at->clamped_to(gtk_widget_get_width(view), gtk_widget_get_height(view));
    const GdkRectangle point{static_cast<int>(inside.x), static_cast<int>(inside.y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &point);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover_), FALSE);
    gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_BOTTOM);
    gtk_widget_set_halign(popover_, GTK_ALIGN_START);
    // A closed menu goes once its item's action has run.
    g_signal_connect(popover_, "closed", G_CALLBACK(+[](GtkPopover* closed, gpointer data) {
                         auto* presenter = static_cast<GtkMenuPresenter*>(data);
                         if (presenter->popover_ != GTK_WIDGET(closed)) return;
                         g_idle_add(
                             [](gpointer p) -> gboolean {
                                 auto* self = static_cast<GtkMenuPresenter*>(p);
                                 if (self->popover_ && !gtk_widget_get_visible(self->popover_)) self->close_popover();
                                 return G_SOURCE_REMOVE;
                             },
                             presenter);
                     }),
                     this);
    gtk_popover_popup(GTK_POPOVER(popover_));
    return result::ok_unit;
}

void MenuObservers::text_changed(const MenuItem& item) {
    for (auto& o : observers_) o->text_changed(item);
}
void MenuObservers::enabled_changed(const MenuItem& item) {
    for (auto& o : observers_) o->enabled_changed(item);
}
void MenuObservers::items_changed(std::string_view container_id) {
    for (auto& o : observers_) o->items_changed(container_id);
}
void MenuObservers::checked_changed(const MenuItem& item) {
    for (auto& o : observers_) o->checked_changed(item);
}
void MenuObservers::looks_changed(const MenuItem& item) {
    for (auto& o : observers_) o->looks_changed(item);
}

}  // namespace shell::gtk
