// The webview group: the web views with their windows, where each stands
// in its window and how large it is, and WebKit's inspector for the
// calling web view.
//
// webview_position and webview_size take an optional "label"; without it
// the caller's own web view is meant.
#pragma once

#include <memory>

#include "shell/bridge/command_group.hpp"
#include "shell/bridge/webview_backend.hpp"

namespace shell {

class WebviewGroup final : public CommandGroup {
public:
    // Without a backend every command is "not available here".
    explicit WebviewGroup(std::shared_ptr<WebViewControls> webviews) : webviews_(std::move(webviews)) {}
    bool handle(std::string_view command, const PageCall& call) override;

private:
    std::shared_ptr<WebViewControls> webviews_;
};

}  // namespace shell
