#include "shell/bridge/answer.hpp"

#include <atomic>
#include <utility>

namespace shell {

struct Answer::Slot {
    std::string call_id;
    std::string command;
    ReplySink sink;
    std::atomic<bool> answered{false};

    bool send(bool ok, std::string_view body) {
        if (answered.exchange(true)) return false;
        std::string reply = "{\"id\":" + call_id + ",\"ok\":" + (ok ? "true" : "false") +
                            (ok ? ",\"value\":" : ",\"error\":");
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

bool Answer::reject(const nlohmann::json& error) const { return slot_->send(false, compact_json(error)); }

bool Answer::answered() const { return slot_->answered.load(); }

std::string compact_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace shell
