// A strict reader of JSON text (RFC 8259) that hands what it reads to a
// handler of nlohmann's SAX form (null, boolean, number_integer, ...).
//
// Unlike nlohmann's own lexer it admits an escaped surrogate that is not one
// half of a pair ("\ud83d"): the grammar allows it, and tools written in
// JavaScript emit it when they cut a string inside an emoji. Such a code unit
// is kept as the three bytes of its generalised UTF-8 form (ED A0..BF 80..BF),
// which valid UTF-8 never contains, so that the writer can tell it apart and
// escape it again (see json_text.hpp).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <charconv>
#include <clocale>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace quelm::chatapps {

// Appends the generalised UTF-8 form of a surrogate code unit.
inline void surrogat_anhaengen(std::string& aus, char32_t einheit) {
    aus += static_cast<char>(0xE0 | (einheit >> 12));
    aus += static_cast<char>(0x80 | ((einheit >> 6) & 0x3F));
    aus += static_cast<char>(0x80 | (einheit & 0x3F));
}

template <class Handler>
class JsonLeser {
public:
    // At most `tiefe_max` nested containers; a deeper text is refused.
    JsonLeser(std::string_view text, Handler& handler, std::size_t tiefe_max)
        : text_(text), handler_(handler), tiefe_max_(tiefe_max) {}

    // True when the whole text is exactly one value, with nothing but JSON
    // white space around it, and the handler accepted every step.
    bool lesen() {
        // Raw bytes outside strings are grammar errors anyway; inside them
        // they must be UTF-8.
        if (!text::is_utf8(text_)) return false;
        leerraum();
        if (!wert(0)) return false;
        leerraum();
        return pos_ == text_.size();
    }

private:
    static constexpr std::size_t UNBEKANNT = static_cast<std::size_t>(-1);

    bool am_ende() const { return pos_ >= text_.size(); }
    char jetzt() const { return am_ende() ? '\0' : text_[pos_]; }
    bool ziffer() const { return !am_ende() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
    void ziffern() {
        while (ziffer()) ++pos_;
    }

    void leerraum() {
        while (!am_ende() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                              text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    bool wert(std::size_t tiefe) {
        switch (jetzt()) {
            case '{': return objekt(tiefe + 1);
            case '[': return feld(tiefe + 1);
            case '"': {
                std::string s;
                return zeichenkette(s) && handler_.string(s);
            }
            case 't': return wort("true") && handler_.boolean(true);
            case 'f': return wort("false") && handler_.boolean(false);
            case 'n': return wort("null") && handler_.null();
            default: return zahl();
        }
    }

    bool wort(std::string_view w) {
        if (text_.substr(pos_, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }

    bool objekt(std::size_t tiefe) {
        if (tiefe > tiefe_max_) return false;
        ++pos_;
        if (!handler_.start_object(UNBEKANNT)) return false;
        leerraum();
        if (jetzt() == '}') {
            ++pos_;
            return handler_.end_object();
        }
        for (;;) {
            std::string schluessel;
            if (jetzt() != '"' || !zeichenkette(schluessel) || !handler_.key(schluessel)) return false;
            leerraum();
            if (jetzt() != ':') return false;
            ++pos_;
            leerraum();
            if (!wert(tiefe)) return false;
            leerraum();
            if (jetzt() == '}') {
                ++pos_;
                return handler_.end_object();
            }
            if (jetzt() != ',') return false;
            ++pos_;
            leerraum();
        }
    }

    bool feld(std::size_t tiefe) {
        if (tiefe > tiefe_max_) return false;
        ++pos_;
        if (!handler_.start_array(UNBEKANNT)) return false;
        leerraum();
        if (jetzt() == ']') {
            ++pos_;
            return handler_.end_array();
        }
        for (;;) {
            if (!wert(tiefe)) return false;
            leerraum();
            if (jetzt() == ']') {
                ++pos_;
                return handler_.end_array();
            }
            if (jetzt() != ',') return false;
            ++pos_;
            leerraum();
        }
    }

    bool zeichenkette(std::string& aus) {
        ++pos_;
        for (;;) {
            const std::size_t anfang = pos_;
            while (!am_ende() && text_[pos_] != '"' && text_[pos_] != '\\' &&
                   static_cast<unsigned char>(text_[pos_]) >= 0x20) {
                ++pos_;
            }
            aus.append(text_.substr(anfang, pos_ - anfang));
            if (am_ende()) return false;
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (c != '\\' || am_ende()) return false;  // a raw control character
            switch (text_[pos_++]) {
                case '"': aus += '"'; break;
                case '\\': aus += '\\'; break;
                case '/': aus += '/'; break;
                case 'b': aus += '\b'; break;
                case 'f': aus += '\f'; break;
                case 'n': aus += '\n'; break;
                case 'r': aus += '\r'; break;
                case 't': aus += '\t'; break;
                case 'u':
                    if (!unicode(aus)) return false;
                    break;
                default: return false;
            }
        }
    }

    bool vier_hex(char32_t& einheit) {
        if (text_.size() - pos_ < 4) return false;
        unsigned wert = 0;
        const char* anfang = text_.data() + pos_;
        const auto [ende, fehler] = std::from_chars(anfang, anfang + 4, wert, 16);
        if (fehler != std::errc{} || ende != anfang + 4) return false;
        pos_ += 4;
        einheit = wert;
        return true;
    }

    // After "\u": one code unit, or a pair of them.
    bool unicode(std::string& aus) {
        char32_t einheit = 0;
        if (!vier_hex(einheit)) return false;
        const bool hoch = einheit >= 0xD800 && einheit <= 0xDBFF;
        if (hoch && text_.substr(pos_, 2) == "\\u") {
            const std::size_t zurueck = pos_;
            pos_ += 2;
            char32_t tief = 0;
            if (!vier_hex(tief)) return false;
            if (tief >= 0xDC00 && tief <= 0xDFFF) {
                text::append_utf8(aus, 0x10000 + ((einheit - 0xD800) << 10) + (tief - 0xDC00));
                return true;
            }
            pos_ = zurueck;  // the next escape stands on its own
        }
        if (einheit >= 0xD800 && einheit <= 0xDFFF) {
            surrogat_anhaengen(aus, einheit);
        } else {
            text::append_utf8(aus, einheit);
        }
        return true;
    }

    // Integers that fit 64 bits stay integers, as in nlohmann's reader;
    // every other number is a double.
    bool zahl() {
        const std::size_t anfang = pos_;
        const bool negativ = jetzt() == '-';
        if (negativ) ++pos_;
        if (jetzt() == '0') {
            ++pos_;
        } else if (ziffer()) {
            ziffern();
        } else {
            return false;
        }
        bool ganz = true;
        if (jetzt() == '.') {
            ++pos_;
            ganz = false;
            if (!ziffer()) return false;
            ziffern();
        }
        if (jetzt() == 'e' || jetzt() == 'E') {
            ++pos_;
            ganz = false;
            if (jetzt() == '+' || jetzt() == '-') ++pos_;
            if (!ziffer()) return false;
            ziffern();
        }
        const std::string_view zeichen = text_.substr(anfang, pos_ - anfang);
        const char* von = zeichen.data();
        const char* bis = von + zeichen.size();
        if (ganz && negativ) {
            std::int64_t n = 0;
            if (const auto r = std::from_chars(von, bis, n); r.ec == std::errc{} && r.ptr == bis) {
                return handler_.number_integer(n);
            }
        } else if (ganz) {
            std::uint64_t n = 0;
            if (const auto r = std::from_chars(von, bis, n); r.ec == std::errc{} && r.ptr == bis) {
                return handler_.number_unsigned(n);
            }
        }
        std::string kopie(zeichen);
        return handler_.number_float(als_double(kopie), kopie);
    }

    // strtod rounds correctly and gives infinity or zero beyond the range;
    // the C locale keeps "." the decimal point whatever the program's locale.
    static double als_double(const std::string& zeichen) {
        static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return ::strtod_l(zeichen.c_str(), nullptr, c_locale);
    }

    std::string_view text_;
    Handler& handler_;
    std::size_t tiefe_max_;
    std::size_t pos_ = 0;
};

}  // namespace quelm::chatapps
