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

// What admission needs of a request: its call id and command name, read
// from the top-level members "id" and "cmd" without building the payload.
// Reading stops as soon as both are known, so a refused call costs no more
// than the beginning of its text, whatever follows.
struct RequestHead {
    std::string call_id;  // compact JSON text of the page's id
    std::string command;
};

result::Result<RequestHead, RequestError> read_request_head(std::string_view text);

// The whole request. For a request whose head was read before, the caller
// checks that both agree: a member given twice may differ.
result::Result<Request, RequestError> parse_request(std::string_view text);

// Standard base64 with or without '=' padding; none when the text is not
// base64.
std::optional<Bytes> decode_base64(std::string_view text);

}  // namespace shell
