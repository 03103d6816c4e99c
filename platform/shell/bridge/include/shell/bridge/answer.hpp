// The answer slot of one page call. Copies share the slot; the first answer
// wins and later ones are ignored, from whatever thread they come. When the
// last copy goes without an answer the call is rejected with the shell's
// "ended without an answer" error, so that no page call ever hangs.
#pragma once

#include <cstddef>
#include <functional>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

// The longest reply text a sink is handed, in bytes: the wire between the
// program and its web processes carries no longer field. An answer that
// would be longer (a large value, or an error that repeats a long command
// key or argument) goes to the page as the error answer_too_large_message()
// instead, under the same call id; only a call id too long to be carried
// beside that error is answered as null.
inline constexpr std::size_t kMaxReplySize = 16u << 20;

// Carries one reply text back to the page; called exactly once per call,
// from any thread, with at most kMaxReplySize bytes.
using ReplySink = std::function<void(std::string reply_json)>;

class Answer {
public:
    // `call_id` is the page's call id as compact JSON text ("null" when the
    // request named none). `command` appears in the drop rejection.
    Answer(std::string call_id, std::string command, ReplySink sink);

    // Resolves the page's call with `compact_json`, which must be one
    // compact JSON text. False when the call was answered already.
    bool resolve(std::string_view compact_json) const;
    // Resolves the page's call with raw bytes; the reply carries them as
    // base64 under "bytes" in place of a value.
    bool resolve_bytes(std::span<const std::uint8_t> bytes) const;
    // Rejects the page's call with `error`.
    bool reject(const nlohmann::json& error) const;
    bool answered() const;

private:
    struct Slot;
    std::shared_ptr<Slot> slot_;
};

// "Answer too large: the bridge sends at most 16777216 bytes".
std::string answer_too_large_message();

// JSON text with no whitespace; bytes that are not UTF-8 become U+FFFD, so
// serialising never fails.
std::string compact_json(const nlohmann::json& value);

// Standard base64 with '=' padding.
std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace shell
