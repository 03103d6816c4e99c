// The window group's read-only queries, answered by the backend. Queries
// this platform cannot answer (monitors, scenes, activities, the cursor)
// and the maximize toggle are "not available here".
//
// Every query takes an optional "label"; without it the caller's own
// window is meant.
#pragma once

#include <memory>

#include "shell/bridge/backend.hpp"
#include "shell/bridge/command_group.hpp"

namespace shell {

class WindowGroup final : public CommandGroup {
public:
    // Without a backend every query is "not available here".
    explicit WindowGroup(std::shared_ptr<const WindowQueries> windows) : windows_(std::move(windows)) {}
    bool handle(std::string_view command, const PageCall& call) override;

private:
    std::shared_ptr<const WindowQueries> windows_;
};

}  // namespace shell
