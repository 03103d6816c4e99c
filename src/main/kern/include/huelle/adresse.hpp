// The server the main window loads: chosen by the option --adresse, with
// the aliases "beta", "test" and "lokal", the production server by default.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "huelle/produkt_daten.hpp"
#include "url/url.hpp"

namespace quelm::huelle {

// The three built-in addresses, kept in config/produkt.json.
inline constexpr std::string_view ADRESSE_BETA = produkt::ADRESSE_BETA;
inline constexpr std::string_view ADRESSE_TEST = produkt::ADRESSE_TEST;
inline constexpr std::string_view ADRESSE_LOKAL = produkt::ADRESSE_LOKAL;

// Reads the process's own argument list and chooses the address. Never
// fails: an unusable value is reported on standard error and replaced by
// the production address.
url::Url adresse_bestimmen();

// The same for a given argument list (the program's name first).
url::Url adresse_bestimmen(const std::vector<std::string>& argumente, std::ostream& fehler);

// Parses `text` as an absolute URL; on failure writes one "App-Hülle: "
// line to `fehler` and answers the production address.
url::Url adresse_oder_standard(std::string_view text, std::ostream& fehler);
url::Url adresse_oder_standard(std::string_view text);

}  // namespace quelm::huelle
