// The web views of the windows, and WebKit's inspector, for the command
// bridge's webview group.
#pragma once

#include "shell/bridge/webview_backend.hpp"
#include "shell_runtime.hpp"

namespace shell::gtk {

class GtkWebViews final : public WebViewControls {
public:
    explicit GtkWebViews(ShellRuntime* runtime) : runtime_(runtime) {}
    std::vector<WebViewFacts> webviews() const override;
    std::optional<WebViewFacts> webview(std::string_view label) const override;
    result::Result<bool, std::string> toggle_devtools(std::string_view label) override;

private:
    ShellRuntime* runtime_;
};

}  // namespace shell::gtk
