/*
 * Answers the "app" group's commands: fixed facts about the application are read from info_ and
 * resolved as JSON, and listeners on the app channel are added to or removed from the shared
 * events_ hub. Any other command returns false, so that the dispatcher can answer it as not found.
 */
#include "shell/bridge/app_group.hpp"

#include "answering.hpp"
#include "listening.hpp"
#include "shell/bridge/arguments.hpp"

namespace shell {

using detail::reject_with;
using detail::listen_for;
using detail::resolve_with;

bool AppGroup::handle(std::string_view command, const PageCall& call) {
    if (command == "name") return resolve_with(call, info_.name);
    if (command == "version") return resolve_with(call, info_.version);
    if (command == "identifier") return resolve_with(call, info_.identifier);
    if (command == "shell_version") return resolve_with(call, kShellVersion);
    // A missing bundle type is answered as JSON null rather than refused.
    if (command == "bundle_type")
        return resolve_with(call, info_.bundle_type ? nlohmann::json(*info_.bundle_type) : nlohmann::json());
    if (command == "supports_multiple_windows") return resolve_with(call, info_.supports_multiple_windows);
    if (command == "register_listener") {
        auto event = argument<std::string>(call, "event");
        if (!event) return reject_with(call, event.error());
        return listen_for(call, events_, Channel::app, std::move(event.value()));
    }
    if (command == "remove_listener") {
        auto event = argument<std::string>(call, "event");
        if (!event) return reject_with(call, event.error());
        auto id = argument<std::uint64_t>(call, "id");
        if (!id) return reject_with(call, id.error());
        // The hub removes only a listener whose channel, event, id and web view all match, so a
        // caller can remove only listeners held under its own web view label.
        if (!events_.unlisten(Channel::app, event.value(), id.value(), call.caller().webview_label))
            return reject_with(call, detail::command_error(call, "no such listener."));
        return resolve_with(call, nullptr);
    }
    return false;
}

}  // namespace shell
