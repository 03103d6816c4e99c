// The event group: page listeners, and events sent from a page to every
// listener or to those of one window or web view.
#pragma once

#include "shell/bridge/command_group.hpp"
#include "shell/bridge/event_hub.hpp"

namespace shell {

class EventGroup final : public CommandGroup {
public:
    explicit EventGroup(EventHub& events) : events_(events) {}
    bool handle(std::string_view command, const PageCall& call) override;

private:
    EventHub& events_;
};

}  // namespace shell
