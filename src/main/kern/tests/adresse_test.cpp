/*
 * Tests the address choice against argument lists given directly, with reports captured in a
 * string stream, and once against the test runner's own arguments. Expected messages are rebuilt
 * from the same template and from the URL parser's own error description, so they follow its
 * wording.
 */
#include "huelle/adresse.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quelm::huelle {
namespace {

using Argumente = std::vector<std::string>;

// One argument list with the address it must give, as href serialises it, and the exact report
// text, which is empty when nothing is reported.
struct Fall {
    Argumente argumente;
    std::string adresse;  // the chosen address, serialised
    std::string meldung;  // what goes to standard error
};

// This must match what melden writes, character for character.
std::string diagnose(const std::string& text, const std::string& grund) {
    return "App-Hülle: «" + text + "» ist keine gültige Adresse (" + grund + ") — es gilt " +
           std::string(ADRESSE_BETA) + ".\n";
}

std::string beschreibung(std::string_view text) { return url::Url::parse(text).error().description; }

TEST(AdresseBestimmen, FollowsTheOptionFormsAndAliases) {
    const std::string beta(ADRESSE_BETA), test(ADRESSE_TEST), lokal(ADRESSE_LOKAL);
    // The cases cover several behaviours. Both option forms are accepted. Aliases match only in
    // exact lower case. href normalises URLs: a lower-case host, no default port, a root path
    // added. A bare option takes the next element even when that looks like an option, and the
    // first option wins. A trailing bare option silently gives the default. A non-UTF-8 element is
    // skipped, while a non-UTF-8 value is reported with U+FFFD in place of its bad byte.
    const Fall faelle[] = {
        {{}, beta, ""},
        {{"quelm"}, beta, ""},
        {{"quelm", "--adresse", "test"}, test, ""},
        {{"quelm", "--adresse=lokal"}, "http://127.0.0.1:8100/?vorschau=1", ""},
        {{"quelm", "--adresse", "beta"}, beta, ""},
        {{"quelm", "--adresse=Beta"}, beta, diagnose("Beta", beschreibung("Beta"))},
        {{"quelm", "--adresse="}, beta, diagnose("", beschreibung(""))},
        {{"quelm", "--adresse", "HTTPS://Example.COM:443/a"}, "https://example.com/a", ""},
        {{"quelm", "--adresse=http://LOCALHOST:8100"}, "http://localhost:8100/", ""},
        {{"quelm", "--adresse", "mailto:someone@example.com"}, "mailto:someone@example.com", ""},
        {{"quelm", "--adresse", "file:///tmp/x.html"}, "file:///tmp/x.html", ""},
        {{"quelm", "--adresse", "--adresse=test"}, beta, diagnose("--adresse=test", beschreibung("--adresse=test"))},
        {{"quelm", "--adresse", "test", "--adresse", "lokal"}, test, ""},
        {{"quelm", "--adresse=test", "--adresse=lokal"}, test, ""},
        {{"quelm", "--adresse"}, beta, ""},
        {{"quelm", "--verbose", "--adresse"}, beta, ""},
        {{"quelm", "--adresse", "/relativ/pfad"}, beta, diagnose("/relativ/pfad", beschreibung("/relativ/pfad"))},
        {{"quelm", "-adresse", "test", "--Adresse=test", "--adresseX=test"}, beta, ""},
        {{"quelm", " --adresse=test"}, beta, ""},
        {{"quelm", "--adresse", " test"}, beta, diagnose(" test", beschreibung(" test"))},
        {{"quelm", "--adresse=\xff", "--adresse=test"}, test, ""},  // not UTF-8: never the option
        {{"quelm", "--adresse", "https://x/\xff"}, beta,
         diagnose("https://x/\xEF\xBF\xBD", "the argument is not valid UTF-8")},
    };
    for (const auto& f : faelle) {
        std::ostringstream fehler;
        url::Url adresse = adresse_bestimmen(f.argumente, fehler);
        std::string gezeigt;
        // The arguments in brackets show which case failed, leading spaces included.
        for (const auto& a : f.argumente) gezeigt += "[" + a + "]";
        EXPECT_EQ(adresse.href(), f.adresse) << gezeigt;
        EXPECT_EQ(fehler.str(), f.meldung) << gezeigt;
    }
}

// No choice is remembered: each call parses and reports again.
TEST(AdresseBestimmen, AnUnusableValueIsReportedAgainOnEveryChoice) {
    std::ostringstream fehler;
    const Argumente argumente{"quelm", "--adresse=kaputt"};
    adresse_bestimmen(argumente, fehler);
    adresse_bestimmen(argumente, fehler);
    EXPECT_EQ(fehler.str(), diagnose("kaputt", beschreibung("kaputt")) + diagnose("kaputt", beschreibung("kaputt")));
}

TEST(AdresseBestimmen, ReadsTheProcessesOwnArguments) {
    // The test runner is started without --adresse.
    EXPECT_EQ(adresse_bestimmen().href(), ADRESSE_BETA);
}

}  // namespace
}  // namespace quelm::huelle
