#include "exportordner/pfad_text.hpp"

#include <system_error>
#include <vector>

namespace quelm::exportordner {

namespace {

constexpr std::string_view ERSATZ = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there
// are no valid sequence. `gueltig` tells how many bytes form the maximal
// valid prefix, which is what a single U+FFFD replaces.
std::size_t sequenz(std::string_view b, std::size_t i, std::size_t& gueltig) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char erst = byte(i);
    gueltig = 1;
    if (erst < 0x80) return 1;
    std::size_t laenge;
    unsigned char unten = 0x80, oben = 0xBF;  // range of the second byte
    if (erst >= 0xC2 && erst <= 0xDF) {
        laenge = 2;
    } else if (erst >= 0xE0 && erst <= 0xEF) {
        laenge = 3;
        if (erst == 0xE0) unten = 0xA0;
        if (erst == 0xED) oben = 0x9F;
    } else if (erst >= 0xF0 && erst <= 0xF4) {
        laenge = 4;
        if (erst == 0xF0) unten = 0x90;
        if (erst == 0xF4) oben = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < laenge; ++k) {
        if (i + k >= b.size()) return 0;
        const unsigned char c = byte(i + k);
        const bool passt = k == 1 ? (c >= unten && c <= oben) : (c >= 0x80 && c <= 0xBF);
        if (!passt) return 0;
        gueltig = k + 1;
    }
    return laenge;
}

}  // namespace

std::string utf8_ersetzt(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t gueltig;
        const std::size_t laenge = sequenz(bytes, i, gueltig);
        if (laenge == 0) {
            text += ERSATZ;
            i += gueltig;
        } else {
            text.append(bytes.substr(i, laenge));
            i += laenge;
        }
    }
    return text;
}

bool ist_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t gueltig;
        const std::size_t laenge = sequenz(bytes, i, gueltig);
        if (laenge == 0) return false;
        i += laenge;
    }
    return true;
}

std::string pfad_text(const std::filesystem::path& pfad) { return utf8_ersetzt(pfad.native()); }

std::optional<std::filesystem::path> letzte_komponente(const std::filesystem::path& pfad) {
    std::string_view rest = pfad.native();
    // Walk back over trailing separators and "." components.
    for (;;) {
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        const std::size_t schnitt = rest.rfind('/');
        const std::string_view letzte = schnitt == std::string_view::npos ? rest : rest.substr(schnitt + 1);
        if (letzte == ".") {
            rest.remove_suffix(1);
            continue;
        }
        if (letzte.empty() || letzte == "..") return std::nullopt;
        return std::filesystem::path(std::string(letzte));
    }
}

std::string systemfehler_text(int fehlernummer) {
    return std::system_category().message(fehlernummer) + " (os error " + std::to_string(fehlernummer) + ")";
}

}  // namespace quelm::exportordner
