// Reading a configuration file whole, as UTF-8 text. Only regular files are
// read (after following links); anything else is a read error.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "result/result.hpp"

namespace quelm::chatapps {

// The bytes of a file, followed by room that fast parsers may read past the
// end (kept zeroed).
class Dateiinhalt {
public:
    Dateiinhalt() = default;
    Dateiinhalt(std::unique_ptr<char[]> daten, std::size_t groesse, std::size_t kapazitaet)
        : daten_(std::move(daten)), groesse_(groesse), kapazitaet_(kapazitaet) {}

    std::string_view text() const { return {daten_.get(), groesse_}; }
    std::size_t kapazitaet() const { return kapazitaet_; }

private:
    std::unique_ptr<char[]> daten_;
    std::size_t groesse_ = 0;
    std::size_t kapazitaet_ = 0;
};

// Bytes a reader may look at beyond the end of a text.
inline constexpr std::size_t LESE_RESERVE = 64;

struct Lesefehler {
    bool fehlt = false;  // the path does not exist; not an error for the callers
    std::string text;    // "<description> (os error N)", or the UTF-8 complaint
};

inline constexpr std::string_view TEXT_KEIN_UTF8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view TEXT_KEINE_DATEI = "not a regular file";

result::Result<Dateiinhalt, Lesefehler> datei_lesen(const std::filesystem::path& pfad);

// A copy of `text` with the reserve behind it.
Dateiinhalt als_inhalt(std::string_view text);

}  // namespace quelm::chatapps
