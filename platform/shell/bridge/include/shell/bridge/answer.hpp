// The answer slot of one page call. Copies share the slot; the first answer
// wins and later ones are ignored, from whatever thread they come. When the
// last copy goes without an answer the call is rejected with the shell's
// "ended without an answer" error, so that no page call ever hangs.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "shell/bridge/page_budget.hpp"

namespace shell {

// The longest reply text a sink is handed, in bytes: the wire between the
// program and its web processes carries no longer field. An answer that
// would be longer (a large value, or an error that repeats a long command
// key or argument) goes to the page as the error answer_too_large_message()
// instead, under the same call id; only a call id too long to be carried
// beside that error is answered as null.
inline constexpr std::size_t kMaxReplySize = 16u << 20;

// One reply text on its way to the page, with the share of the page's
// budget it holds: the transport keeps `hold` until it has handed the text
// over, so that answers a page leaves unread count against it.
struct Reply {
    std::string text;
    BudgetHold hold;
};

// Carries one reply back to the page; called exactly once per call, from
// any thread, with at most kMaxReplySize bytes. A function that takes the
// text alone will do where the text is handed over before it returns: the
// hold goes back then.
class ReplySink {
public:
    ReplySink() = default;
    ReplySink(std::nullptr_t) {}
    template <class F>
        requires(!std::same_as<std::remove_cvref_t<F>, ReplySink> && std::is_invocable_v<F&, Reply>)
    ReplySink(F send) : send_(std::move(send)) {}
    template <class F>
        requires(!std::same_as<std::remove_cvref_t<F>, ReplySink> && !std::is_invocable_v<F&, Reply> &&
                 std::is_invocable_v<F&, std::string>)
    ReplySink(F send) : send_([send = std::move(send)](Reply reply) mutable { send(std::move(reply.text)); }) {}

    void operator()(Reply reply) const {
        if (send_) send_(std::move(reply));
    }
    explicit operator bool() const { return static_cast<bool>(send_); }

private:
    std::function<void(Reply)> send_;
};

class Answer {
public:
    // `call_id` is the page's call id as compact JSON text ("null" when the
    // request named none). `command` appears in the drop rejection. With a
    // budget, the reply text is held against it; a reply that does not fit
    // goes as the error "Command <command>: <why>." under the same id, and
    // so does one whose document has gone, which nobody reads any more.
    Answer(std::string call_id, std::string command, ReplySink sink,
           std::optional<DocumentBudget> budget = std::nullopt);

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
