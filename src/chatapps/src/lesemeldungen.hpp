// The messages of the configuration readers, shared by JSON and TOML.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "text/os_error.hpp"
#include "text/utf8.hpp"

namespace quelm::chatapps {

inline std::string meldung_nicht_lesbar(const std::filesystem::path& pfad, std::string_view fehler) {
    return text::path_text(pfad) + " lässt sich nicht lesen (" + std::string(fehler) +
           ") — nichts geändert.";
}

// format: "JSON" or "TOML"
inline std::string meldung_kein_format(const std::filesystem::path& pfad, std::string_view format) {
    return text::path_text(pfad) + " ist kein lesbares " + std::string(format) + " — nichts geändert.";
}

}  // namespace quelm::chatapps
