// One emitted event on its way into one web view's page. Each of that
// view's listeners receives the text {"event":<name>,"id":<its id>,
// "payload":<payload>}; the payload's JSON text is made once per emit and
// shared by every web view and listener it goes to, so that a large
// payload costs one serialisation however many listen.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct EventMessage {
    std::string event;
    std::shared_ptr<const std::string> payload_json;
    std::vector<std::uint64_t> listener_ids;  // in the order they listened

    // What stands before a listener's id in its text, and after it (in
    // pieces, so that the payload is not copied to make it).
    std::string before_id() const;
    std::array<std::string_view, 3> after_id() const;
    // The whole text one listener receives.
    std::string text_for(std::uint64_t listener_id) const;
};

}  // namespace shell
