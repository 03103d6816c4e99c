// The app group: what the page may learn about the application, and
// listeners for application events.
#pragma once

#include <optional>
#include <string>

#include "shell/bridge/command_group.hpp"
#include "shell/bridge/event_hub.hpp"

namespace shell {

// The version of this window shell, as the page sees it.
inline constexpr const char* kShellVersion = "0.1.0";

struct AppInfo {
    std::string name;
    std::string version;
    std::string identifier;
    std::optional<std::string> bundle_type;  // the package kind ("deb"); none: not built for a package
    bool supports_multiple_windows = true;
};

class AppGroup final : public CommandGroup {
public:
    AppGroup(AppInfo info, EventHub& events) : info_(std::move(info)), events_(events) {}
    bool handle(std::string_view command, const PageCall& call) override;

private:
    AppInfo info_;
    EventHub& events_;
};

}  // namespace shell
