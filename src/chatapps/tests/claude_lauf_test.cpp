/*
 * Runs shell scripts in place of the claude tool through claude_ausfuehren and checks the
 * arguments it passes, the environment the child sees, how failures and standard error become
 * messages, and the time bound. The fixture gives each test a fresh folder, points HOME at a home
 * inside it, and writes the script to bin/claude before each run; suchpfad and claude_auswerten
 * are also tested directly. Helpers read /proc and the peak resident size to check that leftover
 * processes are ended and that endless output does not fill memory.
 */
#include "chatapps/claude_lauf.hpp"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "testordner.hpp"
#include "umgebungsvariable.hpp"

namespace quelm::chatapps {
namespace {

using namespace std::chrono_literals;
using test::Testordner;
namespace fs = std::filesystem;

// A killed process may linger for a moment, or stay a zombie until it is
// reaped by whoever adopted it.
bool endet_bald(int pid) {
    // Polls up to 500 times, 10 ms apart, so it waits about five seconds at most.
    for (int versuch = 0; versuch < 500; ++versuch) {
        const auto stat = test::lesen("/proc/" + std::to_string(pid) + "/stat");
        if (!stat) return true;
        const auto klammer = stat->rfind(')');
        // The state letter follows the last ')' and a space, since the command name in parentheses
        // may itself hold spaces or parentheses; Z marks a zombie.
        if (klammer != std::string::npos && stat->substr(klammer + 2, 1) == "Z") return true;
        ::usleep(10000);
    }
    return false;
}

class ClaudeLauf : public testing::Test {
protected:
    Testordner ordner;
    // The stand-in tools run with a home folder of their own.
    test::Umgebungsvariable home{"HOME", (ordner / "home").string()};
    fs::path claude = ordner / "bin" / "claude";

    // The homebrew and local folders become the first entries of the child's PATH, as the
    // search-path test checks; frist is the run's time bound.
    Umgebung umgebung(std::chrono::milliseconds frist = 20s) const {
        return Umgebung{ordner / "Applications", ordner / "homebrew", ordner / "local", frist};
    }
    result::Status<std::string> ausfuehren(std::string_view skript,
                                           std::optional<std::string> adresse = std::nullopt,
                                           std::chrono::milliseconds frist = 20s) {
        test::ausfuehrbar(claude, skript);
        return claude_ausfuehren(claude, adresse, ordner / "home", umgebung(frist));
    }
};

TEST_F(ClaudeLauf, ArgumentsOfBothChanges) {
    const auto protokoll = ordner / "argumente";
    const std::string skript = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                               protokoll.string() + "'\n";
    // With an address the tool is asked to add the entry at user scope; without one, to remove it.
    ASSERT_TRUE(ausfuehren(skript, "http://[::1]:8100/mcp").ok());
    EXPECT_EQ(test::lesen(protokoll),
              "mcp\nadd\n--transport\nhttp\n--scope\nuser\nkalmwerde-studio\nhttp://[::1]:8100/mcp\n");
    // The second run overwrites the same protocol file.
    ASSERT_TRUE(ausfuehren(skript).ok());
    EXPECT_EQ(test::lesen(protokoll), "mcp\nremove\n--scope\nuser\nkalmwerde-studio\n");
}

TEST_F(ClaudeLauf, ChildSeesTheSearchPathTheNullDeviceAndItsHome) {
    // PATH is fixed so the expected search path can be spelled out exactly.
    test::Umgebungsvariable path{"PATH", "/usr/bin:/bin"};
    const auto protokoll = ordner / "protokoll";
    ASSERT_TRUE(ausfuehren("#!/bin/sh\n{ printf '%s\\n' \"$PATH\" \"$HOME\"; wc -c; } > '" +
                           protokoll.string() + "'\n")
                    .ok());
    const std::string h = (ordner / "home").string();
    // Expected: the two fixed folders, the home's node and bin folders, then the caller's PATH;
    // HOME is the fixture's home; wc -c counts 0 bytes on standard input.
    EXPECT_EQ(test::lesen(protokoll), (ordner / "homebrew").string() + ":" +
                                          (ordner / "local").string() + ":" + h +
                                          "/.local/node/bin:" + h + "/.local/bin:/usr/bin:/bin\n" +
                                          h + "\n0\n");
}

TEST(Suchpfad, FixedFoldersHomeFoldersAndOwnPath) {
    struct Fall {
        std::optional<std::string> path;
        std::optional<fs::path> home;
        std::string suchpfad;
    };
    // Without PATH the list ends in an empty entry after the last colon; without a home the home
    // folders are left out; a PATH that is no UTF-8 is dropped, while a home that is no UTF-8 gets
    // U+FFFD for its bad byte.
    const Fall faelle[] = {
        {"/usr/bin:/bin", fs::path("/Users/u"),
         "/opt/homebrew/bin:/usr/local/bin:/Users/u/.local/node/bin:/Users/u/.local/bin:/usr/bin:/bin"},
        {std::nullopt, fs::path("/Users/u"),
         "/opt/homebrew/bin:/usr/local/bin:/Users/u/.local/node/bin:/Users/u/.local/bin:"},
        {"/bin", std::nullopt, "/opt/homebrew/bin:/usr/local/bin:/bin"},
        {"/b\xFFin", std::nullopt, "/opt/homebrew/bin:/usr/local/bin:"},
        {"/bin", fs::path("/h\xFF"),
         "/opt/homebrew/bin:/usr/local/bin:/h\xEF\xBF\xBD/.local/node/bin:/h\xEF\xBF\xBD/.local/bin:/bin"},
    };
    for (const Fall& fall : faelle) {
        test::Umgebungsvariable path{"PATH", fall.path};
        EXPECT_EQ(suchpfad(fall.home), fall.suchpfad);
    }
}

TEST_F(ClaudeLauf, FailedRunsAreWordedFromStandardError) {
    // 125 pairs of ä and x: 250 scalars in 375 bytes; the message keeps the first 200 scalars,
    // which are its first 300 bytes, so no ä is cut in half.
    const std::string umlaute = [] {
        std::string text;
        for (int i = 0; i < 125; ++i) text += "äx";
        return text;
    }();
    struct Fall {
        std::string skript;
        std::string meldung;
    };
    // Text only on standard output, or only blanks on standard error, gives the no-text message;
    // leading blank lines and surrounding spaces are trimmed while an invalid byte stays as
    // U+FFFD; a death by signal still fails with its text.
    const Fall faelle[] = {
        {"echo 'complaint on stdout'; exit 1", "Claude Code meldet einen Fehler ohne Text."},
        {"printf ' \\n\\t\\n' >&2; exit 3", "Claude Code meldet einen Fehler ohne Text."},
        {"printf '\\n\\n\\n" + umlaute + "\\n' >&2; exit 1",
         "Claude Code meldet: " + umlaute.substr(0, 300)},
        {"printf '  kaputt\\377 \\n' >&2; exit 2", "Claude Code meldet: kaputt\xEF\xBF\xBD"},
        {"echo 'signal' >&2; kill -TERM $$", "Claude Code meldet: signal"},
        // Blanks before the text, more than the bound on standard error.
        {"head -c 70000 /dev/zero | tr '\\0' '\\n' >&2; echo 'Echter Fehler' >&2; exit 1",
         "Claude Code meldet: Echter Fehler"},
        {"yes \"$(printf '\\343\\200\\200')\" | head -n 30000 >&2; echo 'Echter Fehler' >&2; exit 1",
         "Claude Code meldet: Echter Fehler"},
    };
    for (const Fall& fall : faelle) {
        const auto ergebnis = ausfuehren("#!/bin/sh\n" + fall.skript + "\n");
        ASSERT_FALSE(ergebnis.ok()) << fall.skript;
        EXPECT_EQ(ergebnis.error(), fall.meldung) << fall.skript;
    }
}

// A long standard error is kept to a bound; of that only the start is shown.
TEST(ClaudeAuswerten, OnlyTheStartOfALongErrorIsShown) {
    os::ChildExit ende;
    ende.exited = true;
    ende.status = 1;
    ende.error_output = std::string(FEHLERTEXT_MAX, 'e');
    // Even a standard error that fills the bound is cut to its first 200 scalars in the message.
    EXPECT_EQ(claude_auswerten(ende).error(), "Claude Code meldet: " + std::string(200, 'e'));
}

long hoechster_speicher_kib() {
    rusage nutzung{};
    ::getrusage(RUSAGE_SELF, &nutzung);
    // ru_maxrss is the peak resident size in kibibytes on Linux and never goes down, so a
    // difference measures growth during the run.
    return nutzung.ru_maxrss;
}

// A tool that writes without end is ended by the bound; what it wrote is
// not collected, so the memory stays small.
TEST_F(ClaudeLauf, EndlessOutputIsEndedByTheBoundWithoutFillingMemory) {
    // Once with yes writing to standard output, once to standard error.
    for (const std::string strom : {"", " >&2"}) {
        const long vorher = hoechster_speicher_kib();
        const auto ergebnis = ausfuehren("#!/bin/sh\nexec yes" + strom + "\n", std::nullopt, 1500ms);
        ASSERT_FALSE(ergebnis.ok()) << strom;
        // Bounds below one second are worded in ms; the 2 s bound further down is worded in
        // seconds.
        EXPECT_EQ(ergebnis.error(), "Claude Code lief länger als 1500 ms und wurde beendet.");
        // yes writes hundreds of megabytes in that time.
        EXPECT_LT(hoechster_speicher_kib() - vorher, 32 * 1024) << strom;
    }
}

// Something the tool left running may hold its pipes; once the tool has
// exited, its status decides.
TEST_F(ClaudeLauf, ALeftoverHoldingThePipesDoesNotTurnTheResult) {
    const auto pidfile = ordner / "nachlauf";
    struct Fall {
        std::string ende;
        std::optional<std::string> meldung;
    };
    const Fall faelle[] = {
        {"exit 0", std::nullopt},
        {"echo 'schon eingetragen' >&2; exit 1", "Claude Code meldet: schon eingetragen"},
    };
    for (const Fall& fall : faelle) {
        // The background sleep inherits the pipes and would hold them open for 60 s; its pid is
        // written so the test can kill it afterwards.
        const auto ergebnis = ausfuehren("#!/bin/sh\nsleep 60 &\necho $! > '" + pidfile.string() +
                                             "'\n" + fall.ende + "\n",
                                         "http://h/mcp", 20s);
        // The fallback and the check below keep a missing pid file from sending a kill to pid 0.
        const int nachlauf = std::stoi(test::lesen(pidfile).value_or("0"));
        if (nachlauf > 0) ::kill(nachlauf, SIGKILL);
        // exit 0 must succeed and exit 1 must fail with its text, within the 20 s bound although
        // the sleep lasts 60 s.
        EXPECT_EQ(ergebnis.ok(), !fall.meldung) << fall.ende;
        if (fall.meldung && !ergebnis.ok()) {
            EXPECT_EQ(ergebnis.error(), *fall.meldung);
        }
    }
}

TEST_F(ClaudeLauf, StartFailures) {
    test::schreiben(claude, "#!/bin/sh\nexit 0\n");
    // Read and write bits only, so starting the script fails with EACCES.
    fs::permissions(claude, fs::perms::owner_read | fs::perms::owner_write);
    auto ergebnis = claude_ausfuehren(claude, std::nullopt, std::nullopt, umgebung());
    ASSERT_FALSE(ergebnis.ok());
    EXPECT_EQ(ergebnis.error(),
              "Claude Code liess sich nicht starten (Permission denied (os error 13)).");

    // A path that does not exist fails with ENOENT; both messages carry the system text with its
    // number.
    ergebnis = claude_ausfuehren(ordner / "nirgends", std::nullopt, std::nullopt, umgebung());
    ASSERT_FALSE(ergebnis.ok());
    EXPECT_EQ(ergebnis.error(),
              "Claude Code liess sich nicht starten (No such file or directory (os error 2)).");
}

TEST_F(ClaudeLauf, ARunPastItsBoundIsEndedWithEverythingItStarted) {
    const auto pidfile = ordner / "kind";
    const auto ergebnis = ausfuehren(
        "#!/bin/sh\nsleep 60 &\necho $! > '" + pidfile.string() + "'\nwait\n", std::nullopt, 2s);
    ASSERT_FALSE(ergebnis.ok());
    EXPECT_EQ(ergebnis.error(), "Claude Code lief länger als 2 s und wurde beendet.");
    // The background sleep held the pipes open; it was ended along with the tool.
    const int enkel = std::stoi(test::lesen(pidfile).value_or("0"));
    ASSERT_GT(enkel, 0);
    EXPECT_TRUE(endet_bald(enkel));
}

TEST_F(ClaudeLauf, ClosedStreamsDoNotLiftTheBound) {
    // With both streams closed at once, only the time bound can end the wait for the sleeping
    // script.
    const auto ergebnis =
        ausfuehren("#!/bin/sh\nexec >/dev/null 2>&1\nsleep 60\n", std::nullopt, 300ms);
    ASSERT_FALSE(ergebnis.ok());
    EXPECT_EQ(ergebnis.error(), "Claude Code lief länger als 300 ms und wurde beendet.");
}

}  // namespace
}  // namespace quelm::chatapps
