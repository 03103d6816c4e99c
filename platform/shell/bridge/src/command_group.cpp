/*
 * Words the shell's "not found" and "not available" errors, and gives a command group that answers
 * every command as not available and reports each one handled.
 */
#include "shell/bridge/command_group.hpp"

namespace shell {

std::string not_found_message(std::string_view key) { return "Command " + std::string(key) + " not found"; }

std::string not_available_message(std::string_view key) {
    return "Command " + std::string(key) + " is not available here";
}

bool UnavailableGroup::handle(std::string_view, const PageCall& call) {
    call.answer().reject(not_available_message(call.command()));
    return true;
}

}  // namespace shell
