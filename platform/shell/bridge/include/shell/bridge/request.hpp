// Reading one request text of the page (its form is in bridge.hpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "result/result.hpp"
#include "shell/bridge/page_call.hpp"

namespace shell {

// Deeper JSON is refused before it is parsed: answering it would recurse
// that deep again.
inline constexpr std::size_t kMaxRequestDepth = 128;

struct Request {
    std::string call_id;  // compact JSON text of the page's id
    std::string command;
    Payload payload;
};

struct RequestError {
    std::string call_id;  // "null" when the id itself cannot be read
    std::string message;
};

result::Result<Request, RequestError> parse_request(std::string_view text);

// Standard base64 with or without '=' padding; none when the text is not
// base64.
std::optional<Bytes> decode_base64(std::string_view text);

}  // namespace shell
