/*
 * Chooses the main window's address from the --adresse option. The first UTF-8 argument that
 * matches the option gives the value. An exact alias among beta, test and lokal is swapped for its
 * built-in address, and the result is parsed as a URL. A value that is not UTF-8 or does not parse
 * is reported on the given stream and replaced by the beta address, which is also the silent
 * answer when the option is absent. Without a given list, the process's own arguments are read
 * from /proc/self/cmdline.
 */
#include "huelle/adresse.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "text/utf8.hpp"

namespace quelm::huelle {
namespace {

constexpr std::string_view OPTION = "--adresse";
constexpr std::string_view OPTION_MIT_WERT = "--adresse=";

void melden(std::ostream& fehler, std::string_view wert, std::string_view grund) {
    // The value goes through lossy_utf8 so that an invalid argument can still be shown. The flush
    // sends each line out at once, even on a buffered stream.
    fehler << "App-Hülle: «" << text::lossy_utf8(wert) << "» ist keine gültige Adresse (" << grund << ") — es gilt "
           << ADRESSE_BETA << ".\n";
    fehler.flush();
}

// The built-in address must parse; if it does not, the process aborts instead of going on without
// an address.
url::Url beta() {
    auto adresse = url::Url::parse(ADRESSE_BETA);
    if (!adresse) {
        std::cerr << "ADRESSE_BETA ist eine gültige Adresse\n";
        std::abort();
    }
    return std::move(adresse).value();
}

// The value of the first --adresse option, if any.
std::optional<std::string> wert_der_option(const std::vector<std::string>& argumente) {
    for (std::size_t i = 0; i < argumente.size(); ++i) {
        const std::string& element = argumente[i];
        // An element that is not UTF-8 is skipped here, but the element after a bare --adresse is
        // taken as its value whatever its bytes; adresse_oder_standard then reports it.
        if (!text::is_utf8(element)) continue;  // never the option
        // A bare --adresse takes the next element literally, even "--adresse=test". As the last
        // element it gives no value and the search goes on, so it alone yields none.
        if (element == OPTION && i + 1 < argumente.size()) return argumente[i + 1];
        if (element.starts_with(OPTION_MIT_WERT)) return element.substr(OPTION_MIT_WERT.size());
    }
    return std::nullopt;
}

// Aliases match case-sensitively, so "Beta" stays as it is and then fails to parse. When no alias
// matches, the returned view refers to wert, so wert must outlive its use.
std::string_view alias_aufloesen(const std::string& wert) {
    if (wert == "beta") return ADRESSE_BETA;
    if (wert == "test") return ADRESSE_TEST;
    if (wert == "lokal") return ADRESSE_LOKAL;
    return wert;
}

std::vector<std::string> eigene_argumente() {
    std::ifstream datei("/proc/self/cmdline", std::ios::binary);
    std::string inhalt((std::istreambuf_iterator<char>(datei)), std::istreambuf_iterator<char>());
    std::vector<std::string> argumente;
    std::size_t anfang = 0;
    // Each argument ends in a NUL. The final NUL moves anfang past the end, so no empty last
    // element appears, while an empty argument in the middle is kept. A file that cannot be read
    // gives an empty list and thus the default.
    while (anfang < inhalt.size()) {
        std::size_t ende = inhalt.find('\0', anfang);
        if (ende == std::string::npos) ende = inhalt.size();
        argumente.push_back(inhalt.substr(anfang, ende - anfang));
        anfang = ende + 1;
    }
    return argumente;
}

}  // namespace

url::Url adresse_oder_standard(std::string_view wert, std::ostream& fehler) {
    if (!text::is_utf8(wert)) {
        melden(fehler, wert, "the argument is not valid UTF-8");
        return beta();
    }
    auto adresse = url::Url::parse(wert);
    if (adresse) return std::move(adresse).value();
    melden(fehler, wert, adresse.error().description);
    return beta();
}

url::Url adresse_oder_standard(std::string_view wert) { return adresse_oder_standard(wert, std::cerr); }

url::Url adresse_bestimmen(const std::vector<std::string>& argumente, std::ostream& fehler) {
    auto wert = wert_der_option(argumente);
    // A missing option is not reported: the default is taken silently.
    if (!wert) return beta();
    return adresse_oder_standard(alias_aufloesen(*wert), fehler);
}

url::Url adresse_bestimmen() { return adresse_bestimmen(eigene_argumente(), std::cerr); }

}  // namespace quelm::huelle
