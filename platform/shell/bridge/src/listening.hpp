// A listener made for a page's call (plugin:event|listen,
// plugin:app|register_listener): its id answers the call, a refusal names
// the command.
#pragma once

#include <string>

#include "answering.hpp"
#include "shell/bridge/event_hub.hpp"

namespace shell::detail {

inline bool listen_for(const PageCall& call, EventHub& events, Channel channel, std::string event) {
    const Caller& caller = call.caller();
    auto id = events.listen(channel, std::move(event), caller.webview_label, caller.window_label);
    if (!id) return reject_with(call, command_error(call, id.error() + "."));
    return resolve_with(call, id.value());
}

}  // namespace shell::detail
