/*
 * Reads a configuration file into a buffer with LESE_RESERVE spare bytes and accepts it only as
 * valid UTF-8. als_inhalt copies given text into the same buffer shape, so simdjson can parse
 * either in place.
 */
#include "datei_lesen.hpp"

#include <cstring>

#include <simdjson.h>

namespace quelm::chatapps {

// simdjson may read up to its padding past the text, so the reserve must cover it.
static_assert(LESE_RESERVE >= simdjson::SIMDJSON_PADDING);

result::Result<Dateiinhalt, Lesefehler> datei_lesen(const std::filesystem::path& pfad) {
    auto inhalt = os::read_regular_file(pfad, LESE_RESERVE);
    // The missing flag is kept so that callers can treat an absent file as empty.
    if (!inhalt) return result::err(Lesefehler{inhalt.error().missing(), inhalt.error().describe()});
    if (!simdjson::validate_utf8(inhalt->text().data(), inhalt->text().size())) {
        return result::err(Lesefehler{false, std::string(TEXT_KEIN_UTF8)});
    }
    return std::move(inhalt).value();
}

Dateiinhalt als_inhalt(std::string_view text) {
    const std::size_t kapazitaet = text.size() + LESE_RESERVE;
    auto daten = std::make_unique<char[]>(kapazitaet);
    if (!text.empty()) std::memcpy(daten.get(), text.data(), text.size());
    return Dateiinhalt(std::move(daten), text.size(), kapazitaet);
}

}  // namespace quelm::chatapps
