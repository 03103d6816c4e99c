/*
 * Answers the command bridge's questions about monitors, the pointer and maximizing from GDK, with
 * the X11-only facts taken from the x11_screen helpers. Every monitor is described through
 * facts_of, which turns GDK's logical rectangles into physical pixels, and windows are looked up
 * by label in the shell runtime.
 */
#include "screen_backend.hpp"

#include <algorithm>

#include "x11_screen.hpp"

namespace shell::gtk {
namespace {

// GDK measures monitors in logical pixels; the page gets physical ones.
PhysicalRect physical(const GdkRectangle& r, int scale) {
    // Each value is multiplied by the monitor's scale: at scale 2, a monitor at x 1920 that is
    // 1280 wide becomes x 3840 and 2560 wide. A negative size counts as zero.
    return PhysicalRect{{r.x * scale, r.y * scale},
                        {static_cast<std::uint32_t>(std::max(0, r.width) * scale),
                         static_cast<std::uint32_t>(std::max(0, r.height) * scale)}};
}

std::optional<std::string> monitor_name(GdkMonitor* monitor) {
    // The connector is tried first, then the model; a null or empty one is skipped, and none is
    // returned when both are.
    for (const char* name : {gdk_monitor_get_connector(monitor), gdk_monitor_get_model(monitor)})
        if (name && *name) return std::string(name);
    return std::nullopt;
}

MonitorFacts facts_of(GdkMonitor* monitor) {
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    MonitorFacts facts;
    facts.name = monitor_name(monitor);
    facts.area = physical(geometry, scale);
    // Only X11 tells the work area (what panels and docks leave free).
    if (auto work = x11_work_area(monitor)) facts.work_area = physical(*work, scale);
    facts.scale_factor = scale;
    return facts;
}

const char* display_kind(GdkDisplay* display) {
    return display ? G_OBJECT_TYPE_NAME(display) : "no display";
}

}  // namespace

std::vector<MonitorFacts> GtkScreens::monitors() const {
    std::vector<MonitorFacts> out;
    GListModel* list = gdk_display_get_monitors(gdk_display_get_default());
    for (guint i = 0, n = g_list_model_get_n_items(list); i < n; ++i) {
        // The list hands out a new reference for each item, which is dropped once the monitor's
        // facts have been copied out.
        auto* monitor = GDK_MONITOR(g_list_model_get_item(list, i));
        out.push_back(facts_of(monitor));
        g_object_unref(monitor);
    }
    return out;
}

std::optional<MonitorFacts> GtkScreens::primary_monitor() const {
    // GDK 4 knows a primary monitor on X11 only; Wayland has no such notion.
    GdkMonitor* primary = x11_primary_monitor(gdk_display_get_default());
    if (!primary) return std::nullopt;
    return facts_of(primary);
}

std::optional<MonitorFacts> GtkScreens::monitor_of_window(std::string_view window_label) const {
    auto* open = runtime_->find(std::string(window_label));
    // An unknown window, or one that is not mapped (a hidden one included), has no monitor to
    // report.
    if (!open || !gtk_widget_get_mapped(GTK_WIDGET(open->window))) return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(open->window));
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface)
                                  : nullptr;
    if (!monitor) return std::nullopt;
    return facts_of(monitor);
}

result::Result<PhysicalPosition, std::string> GtkScreens::cursor_position() const {
    GdkDisplay* display = gdk_display_get_default();
    // On any other display the pointer's place on the screen is not asked for, and the error names
    // the display's type, or that there is no display.
    if (!is_x11_display(display))
        return result::err("the display (" + std::string(display_kind(display)) +
                           ") does not tell where the pointer is on the screen.");
    auto point = x11_pointer_position(display);
    if (!point) return result::err(std::string("the pointer is on another screen of the display."));
    return PhysicalPosition{point->x, point->y};
}

bool GtkScreens::toggle_maximize(std::string_view window_label) {
    auto* open = runtime_->find(std::string(window_label));
    if (!open) return false;
    // Flips whichever state the window is in now; false only for an unknown label.
    if (gtk_window_is_maximized(open->window))
        gtk_window_unmaximize(open->window);
    else
        gtk_window_maximize(open->window);
    return true;
}

}  // namespace shell::gtk
