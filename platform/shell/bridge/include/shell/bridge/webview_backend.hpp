// What the webview group asks of the windowing backend: its web views,
// where each stands in its window, and WebKit's inspector. The GTK backend
// implements it; tests use a double.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"
#include "shell/bridge/backend.hpp"

namespace shell {

struct WebViewFacts {
    std::string label;
    std::string window_label;
    PhysicalPosition position;  // of its top left corner in the window's content
    PhysicalSize size;
    friend bool operator==(const WebViewFacts&, const WebViewFacts&) = default;
};

class WebViewControls {
public:
    virtual ~WebViewControls() = default;
    // Called on the main thread, where the bridge receives calls.
    virtual std::vector<WebViewFacts> webviews() const = 0;
    virtual std::optional<WebViewFacts> webview(std::string_view label) const = 0;
    // Opens the inspector of the web view, or closes it when it is open;
    // answers whether it is open now. The error says why it cannot.
    virtual result::Result<bool, std::string> toggle_devtools(std::string_view label) = 0;
};

}  // namespace shell
