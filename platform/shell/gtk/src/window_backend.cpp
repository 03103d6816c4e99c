/*
 * Answers the command bridge's read-only window queries from the runtime's window map, and
 * delivers shell events into pages. Window facts combine GTK's state with sizes scaled to physical
 * pixels; positions come from X11 through shown_place, or, for a hidden window, from the last
 * place stored in its OpenWindow. Delivery builds one script per message and runs it in the
 * relay's script world on the main thread, posting the work when called from another thread.
 */
#include "window_backend.hpp"

#include <cmath>

#include "shell/gtk/bridge_relay.hpp"
#include "x11_screen.hpp"

namespace shell::gtk {
namespace {

bool has_state(GtkWindow* window, GdkToplevelState state) {
    auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // The surface is null before the window is realized; the GDK_IS_TOPLEVEL check comes before
    // the cast.
    return surface && GDK_IS_TOPLEVEL(surface) && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & state);
}

// Negative sizes clamp to zero before scaling; for example 400 by 300 logical pixels at scale 2
// become 800 by 600.
PhysicalSize physical(int width, int height, int scale) {
    return PhysicalSize{static_cast<std::uint32_t>(std::max(0, width) * scale),
                        static_cast<std::uint32_t>(std::max(0, height) * scale)};
}

}  // namespace

// GTK 4 does not tell where a window stands; X11 does, Wayland never.
std::optional<WindowPlace> shown_place(const OpenWindow& open) {
    // Unmapped: no place; window() then uses the last stored place.
    if (!gtk_widget_get_mapped(GTK_WIDGET(open.window))) return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(open.window));
    auto origin = x11_surface_origin(surface);
    if (!origin) return std::nullopt;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(open.window));
    // The web view's corner in the surface: its place in the window, plus
    // what the surface holds around the window (client-side shadows).
    double x = 0, y = 0, margin_x = 0, margin_y = 0;
    // While the view is not inside the window, its corner counts as the window's origin.
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(open.view), GTK_WIDGET(open.window), 0, 0, &x, &y)) x = y = 0;
    // How far the window is set inside its surface, for example by the margin that client-side
    // shadows take.
    gtk_native_get_surface_transform(GTK_NATIVE(open.window), &margin_x, &margin_y);
    // Without frame extents the outer position equals the surface origin.
    auto frame = x11_frame_offset(surface).value_or(ScreenPoint{0, 0});
    // Example: origin (100, 50), view at (0, 40) logical, margin (10, 10), scale 2 gives inner
    // (120, 150); frame extents (2, 30) give outer (98, 20).
    return WindowPlace{
        PhysicalPosition{origin->x + static_cast<std::int32_t>(std::lround((x + margin_x) * scale)),
                         origin->y + static_cast<std::int32_t>(std::lround((y + margin_y) * scale))},
        PhysicalPosition{origin->x - frame.x, origin->y - frame.y}};
}

std::vector<std::string> GtkWindowQueries::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, open] : runtime_->windows) labels.push_back(label);
    return labels;
}

std::optional<WindowFacts> GtkWindowQueries::window(std::string_view label) const {
    auto* open = runtime_->find(std::string(label));
    if (!open) return std::nullopt;
    GtkWindow* window = open->window;
    GtkWidget* widget = GTK_WIDGET(window);
    const int scale = gtk_widget_get_scale_factor(widget);
    WindowFacts facts;
    const char* title = gtk_window_get_title(window);
    facts.title = title ? title : "";
    facts.visible = gtk_widget_get_visible(widget);
    facts.focused = gtk_window_is_active(window);
    facts.maximized = gtk_window_is_maximized(window);
    facts.minimized = has_state(window, GDK_TOPLEVEL_STATE_MINIMIZED);
    facts.fullscreen = gtk_window_is_fullscreen(window);
    facts.resizable = gtk_window_get_resizable(window);
    facts.decorated = gtk_window_get_decorated(window);
    facts.closable = gtk_window_get_deletable(window);
    // Maximizable follows resizable; minimizable and always-on-top are fixed values.
    facts.maximizable = facts.resizable;
    facts.minimizable = true;
    facts.always_on_top = false;
    facts.enabled = gtk_widget_get_sensitive(widget);
    facts.inner_size = physical(gtk_widget_get_width(GTK_WIDGET(open->view)),
                                gtk_widget_get_height(GTK_WIDGET(open->view)), scale);
    facts.outer_size = physical(gtk_widget_get_width(widget), gtk_widget_get_height(widget), scale);
    // Hidden, it keeps the place it was hidden at, where it shows again.
    auto place = gtk_widget_get_mapped(widget) ? shown_place(*open) : open->last_place;
    if (place) {
        facts.inner_position = place->inner;
        facts.outer_position = place->outer;
    }
    facts.scale_factor = scale;
    // Without a theme source the theme is left empty.
    facts.theme = runtime_->theme ? runtime_->theme->current() : std::nullopt;
    return facts;
}

void GtkEventSink::deliver(std::string_view webview_label, EventMessage message) {
    auto* runtime = runtime_;
    // One script for all the view's listeners, with the payload in it once.
    const auto after_id = message.after_id();
    // The task owns copies of the label and the script, so it can outlive this call when posted.
    auto task = [runtime, label = std::string(webview_label),
                 script = shell_events_script(message.before_id(), message.listener_ids, after_id)] {
        auto* open = runtime->find(label);
        // The window may have closed before a posted task runs; the event is then dropped.
        if (!open) return;
        // Runs in the relay's script world; no callback is given, so the script's result and
        // errors are ignored.
        webkit_web_view_evaluate_javascript(open->view, script.c_str(), -1, kRelayWorld, nullptr, nullptr,
                                            nullptr, nullptr);
    };
    if (runtime->main_thread->is_current()) {
        task();
    } else {
        (void)runtime->main_thread->post(std::move(task));
    }
}

}  // namespace shell::gtk
