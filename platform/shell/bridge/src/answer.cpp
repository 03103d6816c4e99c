#include "shell/bridge/answer.hpp"

#include <atomic>
#include <utility>

namespace shell {

struct Answer::Slot {
    std::string call_id;
    std::string command;
    ReplySink sink;
    std::atomic<bool> answered{false};

    bool send(bool ok, std::string_view body) { return send_as(ok, ok ? "value" : "error", body); }

    bool send_as(bool ok, std::string_view member, std::string_view body) {
        if (answered.exchange(true)) return false;
        std::string reply = "{\"id\":" + call_id + ",\"ok\":" + (ok ? "true" : "false") + ",\"";
        reply += member;
        reply += "\":";
        reply += body;
        reply += '}';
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

bool Answer::resolve_bytes(std::span<const std::uint8_t> bytes) const {
    return slot_->send_as(true, "bytes", '"' + encode_base64(bytes) + '"');
}

bool Answer::reject(const nlohmann::json& error) const { return slot_->send(false, compact_json(error)); }

bool Answer::answered() const { return slot_->answered.load(); }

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
