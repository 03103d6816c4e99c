// Redirecting the page's downloads into the export folder: each runs under
// a hidden temporary name there and gets its own name when it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exportordner/export_zustand.hpp"
#include "exportordner/ohne_ersetzen.hpp"
#include "shell/app_handle.hpp"

namespace quelm::exportordner {

// What the web view appends to a destination while it writes there.
inline constexpr std::string_view WEB_ANSICHT_ENDUNG = ".wkdownload";

// A download asks where to go. Points `ziel` to a hidden temporary file in
// the export folder and records the download by its id, with its own name
// there shortened as `kandidat` does to what the folder takes; leaves `ziel`
// alone when no export folder is known or the missing Downloads folder
// cannot be created.
void download_beginnt(const shell::AppHandle& app, DownloadKennung kennung, Pfad& ziel);

// A download has ended: moves its file to its own name (replacing a file
// of that name; beside it under a free name when that fails), or deletes
// it when the download failed. Unknown ids are ignored.
void download_endet(const shell::AppHandle& app, DownloadKennung kennung, bool erfolg,
                    const Dateisystem& dateisystem = echtes_dateisystem());

// ".<name>.<n>.laeuft", the name cut at a character boundary where the
// whole would exceed `hoechstens` bytes; the number always stays.
std::string zwischenname(std::string_view name, std::uint64_t n, std::size_t hoechstens);

// The first free name in `ordner` for `name` (a single component, neither
// empty nor ".."): name, name (2), … name (999), else name (<seconds>),
// each shortened to the folder's longest name as `kandidat` does.
Pfad freier_name(const Pfad& ordner, std::string_view name);

// <stamm>[ (<nummer>)][.<endung>] in `ordner`; an empty extension is
// present and gives a final dot. Where the whole would exceed `hoechstens`
// bytes, the stem is cut at a character boundary; where not one character
// of it would remain, the stem and extension are cut as one. The number
// always stays.
Pfad kandidat(std::string_view stamm, std::optional<std::string_view> endung, const Pfad& ordner,
              bool nummeriert, std::uint64_t nummer, std::size_t hoechstens);

}  // namespace quelm::exportordner
