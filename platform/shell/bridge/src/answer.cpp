#include "shell/bridge/answer.hpp"

#include <atomic>
#include <utility>

namespace shell {
namespace {

constexpr std::string_view kReplyHead = "{\"id\":";
// The longest refusal past the budget, which holds nothing: room for the
// budget's message with any command key of the access list and far longer
// call ids than the numbers quelm.invoke uses.
constexpr std::size_t kMaxRefusalBytes = 2048;

std::string_view reply_middle(bool ok) { return ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":"; }
// Raw bytes go as base64 under "bytes" in place of a value.
constexpr std::string_view kBytesMiddle = ",\"ok\":true,\"bytes\":";

std::size_t reply_size(std::string_view call_id, std::string_view middle, std::string_view body) {
    return kReplyHead.size() + call_id.size() + middle.size() + body.size() + 1;
}

std::string reply_text(std::string_view call_id, std::string_view middle, std::string_view body) {
    std::string reply;
    reply.reserve(reply_size(call_id, middle, body));
    reply += kReplyHead;
    reply += call_id;
    reply += middle;
    reply += body;
    reply += '}';
    return reply;
}

// A short error in place of an answer that cannot go; a call id too long
// to go back beside it gives way to null.
std::string short_error_reply(std::string_view call_id, const std::string& message) {
    const std::string error = compact_json(message);
    if (reply_size(call_id, reply_middle(false), error) > kMaxReplySize) call_id = "null";
    return reply_text(call_id, reply_middle(false), error);
}

}  // namespace

struct Answer::Slot {
    std::string call_id;
    std::string command;
    ReplySink sink;
    std::optional<ReplyBudget> budget;
    std::atomic<bool> answered{false};

    bool send(bool ok, std::string_view body) { return send_as(reply_middle(ok), body); }

    bool send_as(std::string_view middle, std::string_view body) {
        if (answered.exchange(true)) return false;
        std::string text = reply_size(call_id, middle, body) <= kMaxReplySize
                               ? reply_text(call_id, middle, body)
                               : short_error_reply(call_id, answer_too_large_message());
        Reply reply = held(std::move(text));
        // The sink may run page-side code; it is called outside any lock.
        if (sink) sink(std::move(reply));
        return true;
    }

    // The reply with its hold on the document's budget. One that does not
    // fit, or whose document has gone, gives way to a refusal that holds
    // nothing, so that the page's call still settles.
    Reply held(std::string text) const {
        if (!budget) return Reply{std::move(text), {}};
        auto hold = budget->budgets.hold_for_page(budget->webview, budget->page, text.size());
        if (hold) return Reply{std::move(text), std::move(hold.value())};
        const std::string why = command.empty() ? hold.error() : "Command " + command + ": " + hold.error() + ".";
        std::string refusal = short_error_reply(call_id, why);
        // Held by nobody, it stays short: a long call id or command key
        // gives way.
        if (refusal.size() > kMaxRefusalBytes) refusal = short_error_reply("null", hold.error());
        return Reply{std::move(refusal), {}};
    }

    ~Slot() {
        if (!answered.load()) send(false, compact_json("Command " + command + " ended without an answer"));
    }
};

Answer::Answer(std::string call_id, std::string command, ReplySink sink, std::optional<ReplyBudget> budget)
    : slot_(std::make_shared<Slot>()) {
    slot_->call_id = std::move(call_id);
    slot_->command = std::move(command);
    slot_->sink = std::move(sink);
    slot_->budget = std::move(budget);
}

bool Answer::resolve(std::string_view compact_json) const { return slot_->send(true, compact_json); }

bool Answer::resolve_bytes(std::span<const std::uint8_t> bytes) const {
    return slot_->send_as(kBytesMiddle, '"' + encode_base64(bytes) + '"');
}

bool Answer::reject(const nlohmann::json& error) const { return slot_->send(false, compact_json(error)); }

bool Answer::answered() const { return slot_->answered.load(); }

std::string answer_too_large_message() {
    return "Answer too large: the bridge sends at most " + std::to_string(kMaxReplySize) + " bytes";
}

std::string compact_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t bits = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) out += kAlphabet[(bits >> shift) & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t bits = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) bits |= std::uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[(bits >> 18) & 63];
        out += kAlphabet[(bits >> 12) & 63];
        out += rest == 2 ? kAlphabet[(bits >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace shell
