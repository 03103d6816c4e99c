// Redirecting the page's downloads into the export folder: each runs under
// a hidden temporary name there and gets its own name when it is complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "exportordner/export_zustand.hpp"
#include "shell/app_handle.hpp"

namespace quelm::exportordner {

// A download asks where to go. Points `ziel` to a hidden temporary file in
// the export folder and records the download by its address; leaves `ziel`
// alone when no export folder is known. Touches no file.
void download_beginnt(const shell::AppHandle& app, std::string_view adresse, Pfad& ziel);

// A download has ended: moves its file to its own name (replacing a file
// of that name; beside it under a free name when that fails), or deletes
// it when the download failed. Unknown addresses are ignored.
void download_endet(const shell::AppHandle& app, std::string_view adresse, bool erfolg);

// The first free name in `ordner` for `name` (a single component, neither
// empty nor ".."): name, name (2), … name (999), else name (<seconds>).
Pfad freier_name(const Pfad& ordner, std::string_view name);

// <stamm>[ (<nummer>)][.<endung>] in `ordner`; an empty extension is
// present and gives a final dot.
Pfad kandidat(std::string_view stamm, std::optional<std::string_view> endung, const Pfad& ordner,
              bool nummeriert, std::uint64_t nummer);

}  // namespace quelm::exportordner
