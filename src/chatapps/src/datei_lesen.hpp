// Reading a configuration file whole, as UTF-8 text. Only regular files are
// read (after following links); anything else is a read error.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "os/read_file.hpp"
#include "result/result.hpp"

namespace quelm::chatapps {

// The bytes of a file, followed by room that fast parsers may read past the
// end (kept zeroed).
using Dateiinhalt = os::FileBytes;

// Bytes a reader may look at beyond the end of a text.
inline constexpr std::size_t LESE_RESERVE = 64;

struct Lesefehler {
    bool fehlt = false;  // the path does not exist; not an error for the callers
    std::string text;    // "<description> (os error N)", or the UTF-8 complaint
};

inline constexpr std::string_view TEXT_KEIN_UTF8 = "stream did not contain valid UTF-8";

result::Result<Dateiinhalt, Lesefehler> datei_lesen(const std::filesystem::path& pfad);

// A copy of `text` with the reserve behind it.
Dateiinhalt als_inhalt(std::string_view text);

}  // namespace quelm::chatapps
