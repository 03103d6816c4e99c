// The answer slot of one page call. Copies share the slot; the first answer
// wins and later ones are ignored, from whatever thread they come. When the
// last copy goes without an answer the call is rejected with the shell's
// "ended without an answer" error, so that no page call ever hangs.
#pragma once

#include <functional>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

// Carries one reply text back to the page; called exactly once per call,
// from any thread.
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

// JSON text with no whitespace; bytes that are not UTF-8 become U+FFFD, so
// serialising never fails.
std::string compact_json(const nlohmann::json& value);

// Standard base64 with '=' padding.
std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace shell
