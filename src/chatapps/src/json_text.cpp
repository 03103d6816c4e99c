#include "chatapps/json_konfig.hpp"

#include <array>

#include "text/utf8.hpp"

namespace quelm::chatapps {

namespace {

using nlohmann::json;

constexpr std::array<char, 16> HEX{'0', '1', '2', '3', '4', '5', '6', '7',
                                   '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

void u_escape(std::string& aus, unsigned einheit) {
    aus += "\\u";
    for (int stelle = 12; stelle >= 0; stelle -= 4) aus += HEX[(einheit >> stelle) & 0xF];
}

// A surrogate code unit as the reader keeps it: ED A0..BF 80..BF.
bool surrogat_bei(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xED &&
           (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0 &&
           (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80;
}

unsigned surrogat(std::string_view s, std::size_t i) {
    return 0xD000 | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3F);
}

// A run of bytes written as they are; false when they are no UTF-8.
bool roh(std::string& aus, std::string_view bytes) {
    aus.append(bytes);
    return text::is_utf8(bytes);
}

// Quotation mark, reverse solidus and control characters escaped, the short
// forms where they exist; a lone surrogate as the escape it was read from;
// everything else as itself. False for bytes that are no UTF-8.
bool zeichenkette(std::string& aus, std::string_view s) {
    aus += '"';
    std::size_t roh_ab = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const bool steuer = c < 0x20 || c == '"' || c == '\\';
        const bool halb = c == 0xED && surrogat_bei(s, i);
        if (!steuer && !halb) {
            ++i;
            continue;
        }
        if (!roh(aus, s.substr(roh_ab, i - roh_ab))) return false;
        if (halb) {
            u_escape(aus, surrogat(s, i));
            i += 3;
        } else {
            switch (c) {
                case '"': aus += "\\\""; break;
                case '\\': aus += "\\\\"; break;
                case '\b': aus += "\\b"; break;
                case '\t': aus += "\\t"; break;
                case '\n': aus += "\\n"; break;
                case '\f': aus += "\\f"; break;
                case '\r': aus += "\\r"; break;
                default: u_escape(aus, c);
            }
            ++i;
        }
        roh_ab = i;
    }
    if (!roh(aus, s.substr(roh_ab))) return false;
    aus += '"';
    return true;
}

void einruecken(std::string& aus, std::size_t tiefe) { aus.append(2 * tiefe, ' '); }

bool schreiben(std::string& aus, const json& wert, std::size_t tiefe) {
    if (wert.is_string()) return zeichenkette(aus, wert.get_ref<const std::string&>());
    if (!wert.is_structured()) {
        aus += wert.dump();  // numbers, booleans and null in nlohmann's notation
        return true;
    }
    const bool objekt = wert.is_object();
    if (wert.empty()) {
        aus += objekt ? "{}" : "[]";
        return true;
    }
    aus += objekt ? "{\n" : "[\n";
    bool erstes = true;
    // nlohmann keeps an object's members sorted by their UTF-8 bytes.
    for (auto it = wert.begin(); it != wert.end(); ++it) {
        if (!erstes) aus += ",\n";
        erstes = false;
        einruecken(aus, tiefe + 1);
        if (objekt) {
            if (!zeichenkette(aus, it.key())) return false;
            aus += ": ";
        }
        if (!schreiben(aus, *it, tiefe + 1)) return false;
    }
    aus += '\n';
    einruecken(aus, tiefe);
    aus += objekt ? '}' : ']';
    return true;
}

}  // namespace

std::optional<std::string> json_text(const json& wert) {
    std::string aus;
    if (!schreiben(aus, wert, 0)) return std::nullopt;
    return aus;
}

}  // namespace quelm::chatapps
