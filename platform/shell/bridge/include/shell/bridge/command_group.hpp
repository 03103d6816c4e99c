// A group of the shell's own commands, reached by the page as
// "plugin:<group>|<command>".
#pragma once

#include <string>
#include <string_view>

#include "shell/bridge/page_call.hpp"

namespace shell {

class CommandGroup {
public:
    virtual ~CommandGroup() = default;
    // Answers the call of `command` (the part after the '|'). False when the
    // group has no such command; the bridge then answers "not found".
    virtual bool handle(std::string_view command, const PageCall& call) = 0;
};

// The shell's rejection texts; `key` is the command key as the page sent it.
std::string not_found_message(std::string_view key);
std::string not_available_message(std::string_view key);

// Answers every call with "is not available here": for groups whose
// commands this platform has no counterpart for (trays, menus from the
// page, images, resources, creating web views).
class UnavailableGroup final : public CommandGroup {
public:
    bool handle(std::string_view command, const PageCall& call) override;
};

}  // namespace shell
