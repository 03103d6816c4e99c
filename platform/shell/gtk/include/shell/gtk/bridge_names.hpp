// Names both ends of the bridge agree on: the program and its web process
// extension, and the page interface's DOM events.
#pragma once

namespace shell::gtk {

// The isolated script world in which the relay runs in every frame.
inline constexpr const char* kRelayWorld = "quelm-relay";
// The message a web process sends its view to get its bridge connection.
inline constexpr const char* kConnectMessage = "quelm-bridge-connect";
// The page interface's events on the frame's document.
inline constexpr const char* kRequestEvent = "quelm-bridge-request";
inline constexpr const char* kResponseEvent = "quelm-bridge-response";
inline constexpr const char* kShellEvent = "quelm-bridge-event";

}  // namespace shell::gtk
