#include "shell/bridge/answer.hpp"

#include <atomic>
#include <cstring>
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

std::size_t base64_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Every pair of base64 digits for twelve bits: three bytes take two
// lookups and two stores.
struct DigitPairs {
    char pairs[4096][2];
    constexpr DigitPairs() : pairs{} {
        constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 4096; ++i) {
            pairs[i][0] = digits[i >> 6];
            pairs[i][1] = digits[i & 63];
        }
    }
};
constexpr DigitPairs kDigitPairs;

// Writes base64_size(bytes.size()) digits to `out`.
void write_base64(std::span<const std::uint8_t> bytes, char* out) {
    const std::uint8_t* in = bytes.data();
    const std::uint8_t* const whole_end = in + bytes.size() / 3 * 3;
    for (; in != whole_end; in += 3, out += 4) {
        const std::uint32_t bits = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
        std::memcpy(out, kDigitPairs.pairs[bits >> 12], 2);
        std::memcpy(out + 2, kDigitPairs.pairs[bits & 0xfff], 2);
    }
    const std::size_t rest = bytes.size() % 3;
    if (rest == 0) return;
    std::uint32_t bits = std::uint32_t{in[0]} << 16;
    if (rest == 2) bits |= std::uint32_t{in[1]} << 8;
    std::memcpy(out, kDigitPairs.pairs[bits >> 12], 2);
    out[2] = rest == 2 ? kDigitPairs.pairs[bits & 0xfff][0] : '=';
    out[3] = '=';
}

// A short error in place of an answer that cannot go; a call id too long
// to go back beside it gives way to null.
std::string short_error_reply(std::string_view call_id, const std::string& message) {
    const std::string error = compact_json(message);
    if (reply_size(call_id, reply_middle(false), error) > kMaxReplySize) call_id = "null";
    return reply_text(call_id, reply_middle(false), error);
}

std::string too_large_reply(std::string_view call_id) {
    return short_error_reply(call_id, answer_too_large_message());
}

// {"id":…,"ok":true,"bytes":"<base64>"}, the digits written in place.
std::string bytes_reply(std::string_view call_id, std::span<const std::uint8_t> bytes) {
    const std::size_t digits = base64_size(bytes.size());
    const std::size_t size = kReplyHead.size() + call_id.size() + kBytesMiddle.size() + digits + 3;
    if (size > kMaxReplySize) return too_large_reply(call_id);
    std::string reply;
    reply.resize(size);
    char* out = reply.data();
    for (std::string_view piece : {kReplyHead, call_id, kBytesMiddle, std::string_view("\"")}) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    }
    write_base64(bytes, out);
    out += digits;
    std::memcpy(out, "\"}", 2);
    return reply;
}

}  // namespace

struct Answer::Slot {
    std::string call_id;
    std::string command;
    ReplySink sink;
    std::optional<DocumentBudget> budget;
    std::atomic<bool> answered{false};

    bool send(bool ok, std::string_view body) {
        const std::string_view middle = reply_middle(ok);
        return deliver([&] {
            return reply_size(call_id, middle, body) <= kMaxReplySize ? reply_text(call_id, middle, body)
                                                                      : too_large_reply(call_id);
        });
    }

    bool send_bytes(std::span<const std::uint8_t> bytes) {
        return deliver([&] { return bytes_reply(call_id, bytes); });
    }

    // Builds the reply only for the first answer.
    template <typename Build>
    bool deliver(Build build) {
        if (answered.exchange(true)) return false;
        Reply reply = held(build());
        // The sink may run page-side code; it is called outside any lock.
        if (sink) sink(std::move(reply));
        return true;
    }

    // The reply with its hold on the document's budget. One that does not
    // fit, or whose document has gone, gives way to a refusal that holds
    // nothing, so that the page's call still settles.
    Reply held(std::string text) const {
        if (!budget) return Reply{std::move(text), {}};
        auto hold = budget->hold(text.size());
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

Answer::Answer(std::string call_id, std::string command, ReplySink sink, std::optional<DocumentBudget> budget)
    : slot_(std::make_shared<Slot>()) {
    slot_->call_id = std::move(call_id);
    slot_->command = std::move(command);
    slot_->sink = std::move(sink);
    slot_->budget = std::move(budget);
}

bool Answer::resolve(std::string_view compact_json) const { return slot_->send(true, compact_json); }

bool Answer::resolve_bytes(std::span<const std::uint8_t> bytes) const { return slot_->send_bytes(bytes); }

bool Answer::reject(const nlohmann::json& error) const { return slot_->send(false, compact_json(error)); }

bool Answer::answered() const { return slot_->answered.load(); }

std::string answer_too_large_message() {
    return "Answer too large: the bridge sends at most " + std::to_string(kMaxReplySize) + " bytes";
}

std::string compact_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    std::string out(base64_size(bytes.size()), '\0');
    write_base64(bytes, out.data());
    return out;
}

}  // namespace shell
