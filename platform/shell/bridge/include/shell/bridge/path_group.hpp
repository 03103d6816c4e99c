// The path group: text operations on paths, and the user's folders from
// the application's path resolver. Nothing here touches the file system
// except `resolve`, which reads the current folder.
//
// resolve_directory knows these directories: "Home", "Download", "Config"
// (the user's configuration folder) and "AppConfig" (the application's own
// configuration folder inside it).
#pragma once

#include "shell/bridge/command_group.hpp"

namespace shell {

class PathGroup final : public CommandGroup {
public:
    bool handle(std::string_view command, const PageCall& call) override;
};

}  // namespace shell
