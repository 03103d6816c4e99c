/*
 * Decodes UTF-8 one sequence at a time with naechste_folge and builds on it the replacement of
 * invalid bytes, validation, the White_Space test, blank detection, trimming and taking a prefix
 * by scalar count. Every caller steps by the Folge's laenge, which is at least one in each return
 * path, so every loop moves forward and ends.
 */
#include "unicode.hpp"

#include "chatapps/pfad_text.hpp"

namespace quelm::chatapps {

namespace {

struct Folge {
    std::size_t laenge;  // bytes consumed: a whole scalar, or the invalid prefix
    bool gueltig;
    // The decoded scalar; zero whenever gueltig is false.
    char32_t zeichen;
};

// Reads one UTF-8 sequence at `i`. An invalid one consumes its longest
// valid-looking prefix (at least one byte), so that each maximal invalid
// subpart becomes exactly one U+FFFD, as decoders usually do.
Folge naechste_folge(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {1, true, b};
    std::size_t laenge = 0;
    // Range allowed for the second byte; E0, ED, F0 and F4 narrow it to rule out overlong forms,
    // surrogates and values above U+10FFFF.
    unsigned char unten = 0x80, oben = 0xBF;
    char32_t wert = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        laenge = 2;
        wert = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        laenge = 3;
        wert = b & 0x0F;
        if (b == 0xE0) unten = 0xA0;
        if (b == 0xED) oben = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        laenge = 4;
        wert = b & 0x07;
        if (b == 0xF0) unten = 0x90;
        if (b == 0xF4) oben = 0x8F;
    } else {
        // Bytes 80..C1 and F5..FF never start a sequence and are consumed alone.
        return {1, false, 0};
    }
    for (std::size_t j = 1; j < laenge; ++j) {
        // A sequence cut off by the end of the text: the j bytes read so far form one invalid
        // subpart. E.g. E2 82 at the end gives laenge 2 and a single U+FFFD.
        if (i + j >= s.size()) return {j, false, 0};
        const auto f = static_cast<unsigned char>(s[i + j]);
        const unsigned char min = j == 1 ? unten : 0x80;
        const unsigned char max = j == 1 ? oben : 0xBF;
        // The offending byte is not consumed, so it starts the next sequence. E.g. ED A0 80: A0
        // exceeds oben 9F, giving laenge 1, and A0 and 80 then each become their own U+FFFD.
        if (f < min || f > max) return {j, false, 0};
        wert = (wert << 6) | (f & 0x3F);
    }
    return {laenge, true, wert};
}

}  // namespace

std::string utf8_ersetzt(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Folge f = naechste_folge(bytes, i);
        if (f.gueltig) {
            text.append(bytes.substr(i, f.laenge));
        } else {
            text.append("\xEF\xBF\xBD");
        }
        i += f.laenge;
    }
    return text;
}

bool ist_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Folge f = naechste_folge(bytes, i);
        if (!f.gueltig) return false;
        i += f.laenge;
    }
    return true;
}

bool ist_white_space(char32_t z) {
    return (z >= 0x09 && z <= 0x0D) || z == 0x20 || z == 0x85 || z == 0xA0 || z == 0x1680 ||
           (z >= 0x2000 && z <= 0x200A) || z == 0x2028 || z == 0x2029 || z == 0x202F ||
           z == 0x205F || z == 0x3000;
}

// Empty text is blank; an invalid sequence counts as content, so it makes the text not blank.
bool ist_leer(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Folge f = naechste_folge(text, i);
        if (!f.gueltig || !ist_white_space(f.zeichen)) return false;
        i += f.laenge;
    }
    return true;
}

std::string_view getrimmt(std::string_view text) {
    std::size_t anfang_pos = 0;
    while (anfang_pos < text.size()) {
        const Folge f = naechste_folge(text, anfang_pos);
        if (!f.gueltig || !ist_white_space(f.zeichen)) break;
        anfang_pos += f.laenge;
    }
    // Scan forward and remember where the last non-blank scalar ended; the
    // text is short wherever trimming from the end matters.
    std::size_t ende = anfang_pos;
    // Invalid sequences count as content and are kept. E.g. " ab \n": anfang_pos is 1, ende ends
    // at 3 after b, so the result is "ab".
    for (std::size_t i = anfang_pos; i < text.size();) {
        const Folge f = naechste_folge(text, i);
        i += f.laenge;
        if (!f.gueltig || !ist_white_space(f.zeichen)) ende = i;
    }
    return text.substr(anfang_pos, ende - anfang_pos);
}

std::string_view anfang(std::string_view text, std::size_t anzahl) {
    std::size_t i = 0;
    // Counts scalars, not bytes; an invalid prefix counts as one step.
    for (std::size_t n = 0; n < anzahl && i < text.size(); ++n) {
        i += naechste_folge(text, i).laenge;
    }
    return text.substr(0, i);
}

}  // namespace quelm::chatapps
