// Detection's fast entry test must answer exactly like the strict reader,
// and neither may crash, on any bytes at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "datei_lesen.hpp"
#include "json_schnell.hpp"
#include "json_strikt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    using namespace quelm::chatapps;
    const std::string_view text(reinterpret_cast<const char*>(daten), groesse);
    // Files reach the readers only as valid UTF-8; the file reader refuses the rest.
    const auto wert = json_parsen(text);
    const bool streng = wert.has_value() && eingetragen_im_wert(*wert);
    const Dateiinhalt inhalt = als_inhalt(text);
    if (eintrag_im_inhalt(inhalt) != streng) std::abort();
    const auto ohne_baum = eintrag_streng(text);
    if (ohne_baum.has_value() != wert.has_value() || ohne_baum.value_or(false) != streng) std::abort();
    if (const auto schnell = eintrag_simdjson(inhalt); schnell && (!wert || *schnell != streng)) {
        std::abort();
    }
    return 0;
}
