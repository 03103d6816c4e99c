// Background failures of the export folder: one line each on standard
// error, written with a single call so that lines of different threads
// do not interleave.
#pragma once

#include <string_view>

namespace quelm::exportordner {

// Writes "App-Hülle: <text>" and a line break.
void fehlerzeile(std::string_view text);

}  // namespace quelm::exportordner
