// Names both ends of the bridge agree on: the program and its web process
// extension, and the page interface's DOM events.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace shell::gtk {

// The isolated script world in which the relay runs in every frame.
inline constexpr const char* kRelayWorld = "quelm-relay";
// The message a web process sends its view to get its bridge connection.
inline constexpr const char* kConnectMessage = "quelm-bridge-connect";
// The page interface's events on the frame's document.
inline constexpr const char* kRequestEvent = "quelm-bridge-request";
inline constexpr const char* kResponseEvent = "quelm-bridge-response";
inline constexpr const char* kShellEvent = "quelm-bridge-event";

// A request frame's origin field: the calling document's origin, a line
// break, and the origin of the top-level document as the web process has it.
// Serialised origins hold no line break.
inline std::string join_origins(std::string_view document, std::string_view top) {
    return std::string(document) + '\n' + std::string(top);
}
// Anything but two origins counts as two opaque ones.
inline std::pair<std::string, std::string> split_origins(std::string_view field) {
    auto at = field.find('\n');
    if (at == std::string_view::npos || field.find('\n', at + 1) != std::string_view::npos) return {"null", "null"};
    return {std::string(field.substr(0, at)), std::string(field.substr(at + 1))};
}

}  // namespace shell::gtk
