/*
 * Builds the JSON text an event is delivered as, {"event":…,"id":…,"payload":…}. The listener id
 * is placed between a head and a tail, so the payload, serialised once, is reused for every id.
 */
#include "shell/bridge/event_message.hpp"

#include "shell/bridge/answer.hpp"

namespace shell {

std::string EventMessage::before_id() const { return "{\"event\":" + compact_json(event) + ",\"id\":"; }

std::array<std::string_view, 3> EventMessage::after_id() const {
    return {",\"payload\":", *payload_json, "}"};
}

std::string EventMessage::text_for(std::uint64_t listener_id) const {
    std::string text = before_id() + std::to_string(listener_id);
    const auto after = after_id();
    text.reserve(text.size() + after[0].size() + after[1].size() + after[2].size());
    for (std::string_view piece : after) text += piece;
    return text;
}

}  // namespace shell
