#include <gtest/gtest.h>

#include "exportordner/pfad_text.hpp"

namespace quelm::exportordner {
namespace {

TEST(PfadText, ReplacesEachMaximalInvalidSubpart) {
    struct Fall {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const std::string E = "\xEF\xBF\xBD";
    const Fall faelle[] = {
        {"ascii", "/home/u/Exporte", "/home/u/Exporte"},
        {"valid multi-byte", "/tmp/Grüße/€/\xF0\x9F\x93\x81", "/tmp/Grüße/€/\xF0\x9F\x93\x81"},
        {"lone continuation", "a\x80z", "a" + E + "z"},
        {"latin-1 byte", "caf\xE9", "caf" + E},
        {"truncated three-byte", "\xE2\x82z", E + "z"},
        {"truncated at the end", "x\xF0\x9F\x93", "x" + E},
        {"overlong two-byte", "\xC0\xAF", E + E},
        {"overlong three-byte", "\xE0\x80\xAF", E + E + E},
        {"surrogate", "\xED\xA0\x80", E + E + E},
        {"above U+10FFFF", "\xF4\x90\x80\x80", E + E + E + E},
        {"invalid lead", "\xFF\xFE", E + E},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(utf8_ersetzt(f.bytes), f.text);
        EXPECT_EQ(ist_utf8(f.bytes), f.bytes == f.text);
        EXPECT_EQ(pfad_text(std::filesystem::path(f.bytes)), f.text);
    }
}

TEST(PfadText, FindsTheLastComponent) {
    struct Fall {
        const char* pfad;
        const char* letzte;  // nullptr: none
    };
    const Fall faelle[] = {
        {"/Users/u/Exporte", "Exporte"}, {"/Users/u/Exporte/", "Exporte"}, {"/Users/u/Exporte//", "Exporte"},
        {"/Users/u/Exporte/.", "Exporte"}, {"/a/b/./.", "b"}, {"relativ", "relativ"},
        {"bericht.pdf", "bericht.pdf"}, {".profil", ".profil"}, {"ende ", "ende "},
        {"/", nullptr}, {"//", nullptr}, {"", nullptr}, {".", nullptr}, {"./", nullptr},
        {"..", nullptr}, {"/a/..", nullptr}, {"/a/../", nullptr},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.pfad);
        auto letzte = letzte_komponente(f.pfad);
        ASSERT_EQ(letzte.has_value(), f.letzte != nullptr);
        if (f.letzte) {
            EXPECT_EQ(letzte->native(), f.letzte);
        }
    }
}

TEST(PfadText, NamesSystemErrorsWithTheirNumber) {
    EXPECT_EQ(systemfehler_text(21), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace quelm::exportordner
