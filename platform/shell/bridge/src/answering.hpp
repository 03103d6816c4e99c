// Small helpers for group handlers: answer and report "handled".
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "shell/bridge/page_call.hpp"

namespace shell::detail {

inline bool resolve_with(const PageCall& call, const nlohmann::json& value) {
    call.answer().resolve(compact_json(value));
    return true;
}

inline bool reject_with(const PageCall& call, const nlohmann::json& error) {
    call.answer().reject(error);
    return true;
}

// "Command <key>: <text>", the form of the shell's per-command errors.
inline nlohmann::json command_error(const PageCall& call, const std::string& text) {
    return "Command " + call.command() + ": " + text;
}

}  // namespace shell::detail
