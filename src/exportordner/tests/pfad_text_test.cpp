/*
 * Checks letzte_komponente against a table of paths, naming each input with SCOPED_TRACE so a
 * failing case shows which one. A null expectation means no component may be found: trailing
 * slashes and "." are skipped, but a path ending in "..", such as "/a/..", has none, while "ende "
 * keeps its trailing blank.
 */
#include <gtest/gtest.h>

#include "exportordner/pfad_text.hpp"

namespace quelm::exportordner {
namespace {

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

}  // namespace
}  // namespace quelm::exportordner
