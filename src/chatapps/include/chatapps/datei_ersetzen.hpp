// Replacing a file that other programs read: the new content goes to
// "<target>.neu" first, which then takes the target's place by a rename,
// so the target is either wholly old or wholly new. The replacement keeps
// the permission bits (and, where allowed, the group) of the file it
// replaces; a new file gets read and write for everybody, less the
// file-creation mask. The temporary path is never followed as a link.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "result/result.hpp"

namespace quelm::chatapps {

result::Status<std::string> datei_ersetzen(const std::filesystem::path& pfad,
                                           std::string_view inhalt);

}  // namespace quelm::chatapps
