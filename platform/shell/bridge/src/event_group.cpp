#include "shell/bridge/event_group.hpp"

#include "answering.hpp"
#include "listening.hpp"
#include "shell/bridge/arguments.hpp"

namespace shell {

using detail::reject_with;
using detail::listen_for;
using detail::resolve_with;

bool EventGroup::handle(std::string_view command, const PageCall& call) {
    // Unknown commands return false before any argument is read, leaving the answer to the
    // dispatcher.
    if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to") return false;
    auto event = argument<std::string>(call, "event");
    if (!event) return reject_with(call, event.error());
    // The event name is required and checked for every one of the four commands, before they are
    // told apart.
    if (event.value().empty()) return reject_with(call, detail::command_error(call, "the event name is empty."));
    const Caller& caller = call.caller();

    if (command == "listen") return listen_for(call, events_, Channel::page, std::move(event.value()));
    if (command == "unlisten") {
        auto id = argument<std::uint64_t>(call, "id");
        if (!id) return reject_with(call, id.error());
        // Removal is limited to listeners of the caller's own web view.
        if (!events_.unlisten(Channel::page, event.value(), id.value(), caller.webview_label))
            return reject_with(call, detail::command_error(call, "no such listener."));
        return resolve_with(call, nullptr);
    }
    auto payload = optional_argument<nlohmann::json>(call, "payload");
    if (!payload) return reject_with(call, payload.error());
    std::optional<std::string> target;
    if (command == "emit_to") {
        auto label = argument<std::string>(call, "target");
        if (!label) return reject_with(call, label.error());
        target = label.value();
    }
    // A missing payload is emitted as JSON null. For emit_to, only listeners whose web view or
    // window label equals the target receive it.
    events_.emit(Channel::page, event.value(), payload.value().value_or(nullptr), target);
    return resolve_with(call, nullptr);
}

}  // namespace shell
