#include "shell/bridge/answer.hpp"

#include <atomic>
#include <utility>

namespace shell {
namespace {

constexpr std::string_view kReplyHead = "{\"id\":";

std::string_view reply_middle(bool ok) { return ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":"; }

std::size_t reply_size(std::string_view call_id, bool ok, std::string_view body) {
    return kReplyHead.size() + call_id.size() + reply_middle(ok).size() + body.size() + 1;
}

std::string reply_text(std::string_view call_id, bool ok, std::string_view body) {
    std::string reply;
    reply.reserve(reply_size(call_id, ok, body));
    reply += kReplyHead;
    reply += call_id;
    reply += reply_middle(ok);
    reply += body;
    reply += '}';
    return reply;
}

// The short error in place of an answer that would not fit; a call id too
// long to go back beside it gives way to null.
std::string too_large_reply(std::string_view call_id) {
    const std::string error = compact_json(answer_too_large_message());
    if (reply_size(call_id, false, error) > kMaxReplySize) call_id = "null";
    return reply_text(call_id, false, error);
}

}  // namespace

struct Answer::Slot {
    std::string call_id;
    std::string command;
    ReplySink sink;
    std::atomic<bool> answered{false};

    bool send(bool ok, std::string_view body) {
        if (answered.exchange(true)) return false;
        std::string reply = reply_size(call_id, ok, body) <= kMaxReplySize ? reply_text(call_id, ok, body)
                                                                           : too_large_reply(call_id);
        // The sink may run page-side code; it is called outside any lock.
        if (sink) sink(std::move(reply));
        return true;
    }

    ~Slot() {
        if (!answered.load()) send(false, compact_json("Command " + command + " ended without an answer"));
    }
};

Answer::Answer(std::string call_id, std::string command, ReplySink sink)
    : slot_(std::make_shared<Slot>()) {
    slot_->call_id = std::move(call_id);
    slot_->command = std::move(command);
    slot_->sink = std::move(sink);
}

bool Answer::resolve(std::string_view compact_json) const { return slot_->send(true, compact_json); }

bool Answer::reject(const nlohmann::json& error) const { return slot_->send(false, compact_json(error)); }

bool Answer::answered() const { return slot_->answered.load(); }

std::string answer_too_large_message() {
    return "Answer too large: the bridge sends at most " + std::to_string(kMaxReplySize) + " bytes";
}

std::string compact_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace shell
