#include "chatapps/pfad_text.hpp"

#include <string.h>

namespace quelm::chatapps {

std::string pfad_text(const std::filesystem::path& pfad) { return utf8_ersetzt(pfad.native()); }

std::string systemfehler_text(int fehlernummer) {
    char puffer[256];
    // The GNU strerror_r returns the text, which need not be in `puffer`.
    const char* beschreibung = strerror_r(fehlernummer, puffer, sizeof puffer);
    return std::string(beschreibung) + " (os error " + std::to_string(fehlernummer) + ")";
}

}  // namespace quelm::chatapps
