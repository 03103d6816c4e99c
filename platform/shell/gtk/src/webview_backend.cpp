#include "webview_backend.hpp"

#include <algorithm>
#include <cmath>

namespace shell::gtk {
namespace {

constexpr const char* kInspectorOpenKey = "quelm-inspector-open";

// Each window holds one web view, under the window's label.
WebViewFacts facts_of(const std::string& label, const OpenWindow& open) {
    GtkWidget* view = GTK_WIDGET(open.view);
    const int scale = gtk_widget_get_scale_factor(view);
    double x = 0, y = 0;
    // False while the view is not yet placed in its window; it then stands at its origin.
    if (!gtk_widget_translate_coordinates(view, GTK_WIDGET(open.window), 0, 0, &x, &y)) x = y = 0;
    WebViewFacts facts;
    facts.label = label;
    facts.window_label = label;
    facts.position = {static_cast<std::int32_t>(std::lround(x * scale)),
                      static_cast<std::int32_t>(std::lround(y * scale))};
    facts.size = {static_cast<std::uint32_t>(std::max(0, gtk_widget_get_width(view)) * scale),
                  static_cast<std::uint32_t>(std::max(0, gtk_widget_get_height(view)) * scale)};
    return facts;
}

bool inspector_open(WebKitWebInspector* inspector) {
    return g_object_get_data(G_OBJECT(inspector), kInspectorOpenKey) != nullptr;
}

void mark_inspector(WebKitWebInspector* inspector, bool open) {
    g_object_set_data(G_OBJECT(inspector), kInspectorOpenKey, open ? GINT_TO_POINTER(1) : nullptr);
}

// The user may close the inspector's window himself; the next toggle then opens it again.
void watch_inspector(WebKitWebInspector* inspector) {
    constexpr const char* kWatchedKey = "quelm-inspector-watched";
    if (g_object_get_data(G_OBJECT(inspector), kWatchedKey)) return;
    g_object_set_data(G_OBJECT(inspector), kWatchedKey, GINT_TO_POINTER(1));
    g_signal_connect(inspector, "closed",
                     G_CALLBACK(+[](WebKitWebInspector* closed, gpointer) { mark_inspector(closed, false); }),
                     nullptr);
}

}  // namespace

std::vector<WebViewFacts> GtkWebViews::webviews() const {
    std::vector<WebViewFacts> out;
    for (const auto& [label, open] : runtime_->windows) out.push_back(facts_of(label, open));
    return out;
}

std::optional<WebViewFacts> GtkWebViews::webview(std::string_view label) const {
    auto* open = runtime_->find(std::string(label));
    if (!open) return std::nullopt;
    return facts_of(std::string(label), *open);
}

result::Result<bool, std::string> GtkWebViews::toggle_devtools(std::string_view label) {
    auto* open = runtime_->find(std::string(label));
    if (!open) return result::err("there is no web view \"" + std::string(label) + "\".");
    // The inspector exists only with the developer extras, which also put
    // "Inspect Element" into the page's context menu: they go on for this
    // view alone, and only once its page asks for its tools.
    WebKitSettings* settings = webkit_web_view_get_settings(open->view);
    if (!webkit_settings_get_enable_developer_extras(settings))
        webkit_settings_set_enable_developer_extras(settings, TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(open->view);
    watch_inspector(inspector);
    if (inspector_open(inspector)) {
        webkit_web_inspector_close(inspector);
        mark_inspector(inspector, false);
        return false;
    }
    webkit_web_inspector_show(inspector);
    mark_inspector(inspector, true);
    return true;
}

}  // namespace shell::gtk
