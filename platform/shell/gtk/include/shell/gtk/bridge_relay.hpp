// The WebKit side of the command bridge.
//
// Pages talk to the bridge through DOM events on their own document. A small
// relay script runs in an isolated script world of every frame: it picks up
// the page's request events, adds its own frame's origin (which the page
// cannot forge, since the relay's globals are not the page's) and forwards
// both through a script-message handler registered in that same world. A
// handler in the page's own world would be reachable from every frame while
// WebKit reports no frame with the message, so the origin the access check
// sees would be the top page's, not the caller's.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <string_view>

#include "result/result.hpp"

namespace shell::gtk {

inline constexpr const char* kRelayWorld = "quelm-relay";
inline constexpr const char* kRelayHandler = "quelmBridge";
inline constexpr const char* kRequestEvent = "quelm-bridge-request";
inline constexpr const char* kResponseEvent = "quelm-bridge-response";
inline constexpr const char* kShellEvent = "quelm-bridge-event";

struct RelayedRequest {
    std::string request_json;  // the page's request text, unchanged
    std::string origin;        // location.origin of the calling frame
};

// Answers one request; callable from any thread, the first call wins.
using RelayReply = std::function<void(std::string reply_json)>;
// Called on the main thread for every request of every frame.
using RelayHandler = std::function<void(RelayedRequest, RelayReply)>;

// Installs the relay into every frame of the web views that use `manager`
// and routes their requests to `handler`. A content manager serves exactly
// one web view, so that the handler knows which view is calling.
result::Status<std::string> install_bridge_relay(WebKitUserContentManager* manager,
                                                 RelayHandler handler);

// Adds a page script that runs in the page's own world at document start in
// every frame (the bridge's page interface).
void add_page_script(WebKitUserContentManager* manager, std::string_view source);

// JavaScript that, evaluated in the relay world, dispatches `json_text` to
// the page as a shell event.
std::string shell_event_script(std::string_view json_text);

}  // namespace shell::gtk
