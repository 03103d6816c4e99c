// The path group: text operations on paths, and the user's folders from
// the application's path resolver. Nothing here touches the file system
// except `resolve`, which reads the current folder.
//
// resolve_directory knows these directories: "Home", "Download", "Config"
// (the user's configuration folder) and "AppConfig" (the application's own
// configuration folder inside it).
//
// A path is at most PATH_MAX - 1 (4095) bytes, the longest the kernel
// takes; `join` and `resolve` take at most PATH_MAX / 2 (2048) parts of at
// most that many bytes together. Longer arguments are refused before any
// work is done on them. Each command is one or two passes over the text
// (`path_text.hpp`).
#pragma once

#include "shell/bridge/command_group.hpp"

namespace shell {

class PathGroup final : public CommandGroup {
public:
    bool handle(std::string_view command, const PageCall& call) override;
};

}  // namespace shell
