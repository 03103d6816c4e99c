#include "huelle/adresse.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

namespace quelm::huelle {
namespace {

constexpr std::string_view OPTION = "--adresse";
constexpr std::string_view OPTION_MIT_WERT = "--adresse=";

// The length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t zeichen_laenge(std::string_view text, std::size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t laenge = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (laenge == 0 || i + laenge > text.size()) return 0;
    std::uint32_t zeichen = laenge == 1 ? c : c & (0x7F >> laenge);
    for (std::size_t k = 1; k < laenge; ++k) {
        auto f = static_cast<unsigned char>(text[i + k]);
        if ((f & 0xC0) != 0x80) return 0;
        zeichen = (zeichen << 6) | (f & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are no UTF-8.
    constexpr std::uint32_t kleinstes[] = {0, 0, 0x80, 0x800, 0x10000};
    if (zeichen < kleinstes[laenge] || zeichen > 0x10FFFF || (zeichen >= 0xD800 && zeichen <= 0xDFFF)) return 0;
    return laenge;
}

bool ist_utf8(std::string_view text) {
    for (std::size_t i = 0, n = 0; i < text.size(); i += n)
        if ((n = zeichen_laenge(text, i)) == 0) return false;
    return true;
}

// Bytes that are not UTF-8 become U+FFFD, so that the line stays text.
std::string lesbar(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = zeichen_laenge(text, i);
        out += n == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(i, n);
        i += n == 0 ? 1 : n;
    }
    return out;
}

void melden(std::ostream& fehler, std::string_view text, std::string_view grund) {
    fehler << "App-Hülle: «" << lesbar(text) << "» ist keine gültige Adresse (" << grund << ") — es gilt "
           << ADRESSE_BETA << ".\n";
    fehler.flush();
}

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
        if (!ist_utf8(element)) continue;  // never the option
        if (element == OPTION && i + 1 < argumente.size()) return argumente[i + 1];
        if (element.starts_with(OPTION_MIT_WERT)) return element.substr(OPTION_MIT_WERT.size());
    }
    return std::nullopt;
}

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
    while (anfang < inhalt.size()) {
        std::size_t ende = inhalt.find('\0', anfang);
        if (ende == std::string::npos) ende = inhalt.size();
        argumente.push_back(inhalt.substr(anfang, ende - anfang));
        anfang = ende + 1;
    }
    return argumente;
}

}  // namespace

url::Url adresse_oder_standard(std::string_view text, std::ostream& fehler) {
    if (!ist_utf8(text)) {
        melden(fehler, text, "the argument is not valid UTF-8");
        return beta();
    }
    auto adresse = url::Url::parse(text);
    if (adresse) return std::move(adresse).value();
    melden(fehler, text, adresse.error().description);
    return beta();
}

url::Url adresse_oder_standard(std::string_view text) { return adresse_oder_standard(text, std::cerr); }

url::Url adresse_bestimmen(const std::vector<std::string>& argumente, std::ostream& fehler) {
    auto wert = wert_der_option(argumente);
    if (!wert) return beta();
    return adresse_oder_standard(alias_aufloesen(*wert), fehler);
}

url::Url adresse_bestimmen() { return adresse_bestimmen(eigene_argumente(), std::cerr); }

}  // namespace quelm::huelle
