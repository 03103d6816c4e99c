/*
 * Tests the remembered export folder: how the memory file is read and trimmed, where it lives, how
 * the current folder falls back from the remembered path to Downloads to home, and how remembering
 * a choice writes the file, relabels the menu item and updates the shared state. The fixture
 * builds the menu first, because building it reads the memory file and registers the ExportZustand
 * that the other helpers look up. Remembering runs on a runtime worker, and the tests check that
 * the label change still reaches the observer on the main thread. Several cases call neu to
 * recreate the environment with different folders present.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exportordner/export_ordner.hpp"
#include "exportordner/gemerkter_ordner.hpp"
#include "exportordner/menue.hpp"
#include "testumgebung.hpp"

namespace quelm::exportordner {
namespace {

namespace fs = std::filesystem;
using test::lesen;
using test::schreiben;
using Change = shell::RecordingMenuObserver::Change;

class GemerkterOrdner : public test::Testumgebung {
protected:
    // Builds the menu, which reads the memory file and registers the state.
    ExportZustand& einrichten() {
        // EXPECT is used here rather than ASSERT, because gtest's ASSERT macros only work in
        // functions returning void.
        auto menue = menue_bauen(app());
        EXPECT_TRUE(menue.ok());
        ExportZustand* z = zustand(app());
        EXPECT_NE(z, nullptr);
        return *z;
    }

    // ordner_merken as the program calls it: never on the main thread.
    void merken(const fs::path& ordner) {
        // join waits for the worker, so the file, label and state are settled by the time merken
        // returns. The lambda captures the app handle and the path by value.
        ASSERT_TRUE(app().runtime().spawn([app = app(), ordner] { ordner_merken(app, ordner); }).join().ok());
    }

    std::optional<fs::path> gemerkt() {
        // Hands a copy out of the mit callback, so the result outlives the callback.
        return zustand(app())->gemerkt.mit([](const std::optional<fs::path>& g) { return g; });
    }
};

TEST_F(GemerkterOrdner, ReadsTheMemoryFileTrimmedByUnicodeWhiteSpace) {
    struct Fall {
        const char* name;
        std::string inhalt;
        std::optional<fs::path> ordner;
    };
    // Each case writes raw bytes and expects the trimmed path. It expects nullopt when nothing is
    // left after trimming or when the bytes are not UTF-8. For example "\t/a b/c\r\n" loses the
    // tab and the CR LF but keeps the inner space.
    const Fall faelle[] = {
        {"spaces and a line break", "  /Users/u/Exporte\n", "/Users/u/Exporte"},
        {"tabs and CR LF", "\t/a b/c\r\n", "/a b/c"},
        {"no-break and ideographic spaces", "\u00A0/x\u3000\u2029", "/x"},
        {"inner white space stays", "/mit  zwei", "/mit  zwei"},
        {"zero width space is no white space", "\u200B/x", "\u200B/x"},
        {"empty", "", std::nullopt},
        {"only white space", " \t\r\n\u0085\u2003", std::nullopt},
        {"not UTF-8", "/tmp/caf\xE9", std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        schreiben(merkdatei_pfad(), f.inhalt);
        EXPECT_EQ(merkdatei_lesen(merkdatei_pfad()), f.ordner);
    }
    // A missing file and a path naming a folder both read as nothing remembered.
    EXPECT_EQ(merkdatei_lesen(wurzel_ / "fehlt.txt"), std::nullopt);
    EXPECT_EQ(merkdatei_lesen(wurzel_), std::nullopt);  // a folder
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(GemerkterOrdner, MemoryFileLivesInTheApplicationConfigurationFolder) {
    EXPECT_EQ(merkdatei(app()), app_config_ / "export-ordner.txt");
    // Without an application configuration folder there is no memory file path at all, so nothing
    // can be read or written.
    neu({.app_config = false});
    EXPECT_EQ(merkdatei(app()), std::nullopt);
}

TEST_F(GemerkterOrdner, CurrentFolderFallsBackStepByStep) {
    struct Fall {
        const char* name;
        test::Ordner ordner;
        // How the memory file is prepared: no file, an existing folder, a missing path, a regular
        // file, or a symlink to a folder.
        enum { Keiner, Vorhanden, Fehlt, Datei, Verweis } gemerkt;
        enum { Gemerkt, Downloads, Home, Nichts } ergebnis;
    };
    // The chain is the remembered path if it is a directory (links followed), else Downloads, else
    // home, else nothing. For example, a missing remembered path with no Downloads folder yields
    // home_.
    const Fall faelle[] = {
        {"remembered folder exists", {}, Fall::Vorhanden, Fall::Gemerkt},
        {"remembered link to a folder", {}, Fall::Verweis, Fall::Gemerkt},
        {"remembered folder missing", {}, Fall::Fehlt, Fall::Downloads},
        {"remembered path is a file", {}, Fall::Datei, Fall::Downloads},
        {"nothing remembered", {}, Fall::Keiner, Fall::Downloads},
        {"no Downloads folder", {.downloads = false}, Fall::Fehlt, Fall::Home},
        {"no folder at all", {.home = false, .downloads = false}, Fall::Fehlt, Fall::Nichts},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // A fresh environment per case, so folders and the memory file from the previous case do
        // not carry over.
        neu(f.ordner);
        fs::path pfad;
        switch (f.gemerkt) {
            case Fall::Keiner: break;
            case Fall::Vorhanden: pfad = ordner("Exporte"); break;
            case Fall::Fehlt: pfad = wurzel_ / "weg"; break;
            case Fall::Datei: pfad = wurzel_ / "datei"; schreiben(pfad, "x"); break;
            case Fall::Verweis:
                pfad = wurzel_ / "verweis";
                fs::create_directory_symlink(ordner("ziel"), pfad);
                break;
        }
        // Only written when the case sets a path, so Keiner leaves no memory file at all.
        if (!pfad.empty()) schreiben(merkdatei_pfad(), pfad.native());
        // Setup must come after the file is written, because building the menu is what reads it.
        einrichten();
        const std::optional<fs::path> erwartet = f.ergebnis == Fall::Gemerkt     ? std::optional(pfad)
                                                 : f.ergebnis == Fall::Downloads ? std::optional(downloads_)
                                                 : f.ergebnis == Fall::Home      ? std::optional(home_)
                                                                                 : std::nullopt;
        EXPECT_EQ(aktueller_ordner(app()), erwartet);
        // The remembered path is kept even while it is unusable.
        EXPECT_EQ(gemerkt(), pfad.empty() ? std::nullopt : std::optional(pfad));
    }
}

TEST_F(GemerkterOrdner, ARememberedFolderCountsAgainOnceItExists) {
    schreiben(merkdatei_pfad(), (wurzel_ / "später").native());
    einrichten();
    // The remembered folder does not exist yet, so Downloads is used. Creating it afterwards
    // changes the result without a rebuild, so existence is checked when aktueller_ordner is
    // called.
    EXPECT_EQ(aktueller_ordner(app()), downloads_);
    ordner("später");
    EXPECT_EQ(aktueller_ordner(app()), wurzel_ / "später");
}

TEST_F(GemerkterOrdner, RememberingWritesExactBytesSetsTheLabelAndTheState) {
    einrichten();
    const fs::path gewaehlt = ordner("Exporte");
    merken(gewaehlt);
    EXPECT_EQ(lesen(merkdatei_pfad()), gewaehlt.native());  // no line break, nothing else
    // The label is the last path component followed by a space and an ellipsis.
    EXPECT_EQ(zustand(app())->menue_eintrag.text(), "Export-Ordner: Exporte …");
    EXPECT_EQ(gemerkt(), gewaehlt);
    EXPECT_EQ(aktueller_ordner(app()), gewaehlt);

    // The last recorded change must be the text change of the export-ordner item, delivered on the
    // main thread although merken ran on a worker.
    auto aenderungen = test_app().observer->changes();
    ASSERT_FALSE(aenderungen.empty());
    EXPECT_EQ(aenderungen.back().what, Change::What::Text);
    EXPECT_EQ(aenderungen.back().id, "export-ordner");
    EXPECT_EQ(aenderungen.back().text, "Export-Ordner: Exporte …");
    EXPECT_TRUE(aenderungen.back().on_main_thread);
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(GemerkterOrdner, RemembersPathsUnchanged) {
    struct Fall {
        const char* name;
        fs::path ordner;
        const char* datei;
        const char* label;
    };
    // The file gets the path exactly as given, with no normalising and the trailing space kept.
    // Only bytes that are not UTF-8 become U+FFFD in the file and the label. The root has no
    // component to show, so its label says Downloads.
    const Fall faelle[] = {
        {"the example folder", "/Users/u/Exporte", "/Users/u/Exporte", "Export-Ordner: Exporte …"},
        {"the root", "/", "/", "Export-Ordner: Downloads …"},
        {"a trailing space", "/tmp/ende ", "/tmp/ende ", "Export-Ordner: ende  …"},
        {"not normalised", "/tmp/a/../b/", "/tmp/a/../b/", "Export-Ordner: b …"},
        {"invalid bytes", "/tmp/caf\xE9", "/tmp/caf\uFFFD", "Export-Ordner: caf\uFFFD …"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // neu({}) restores the default folders, so each case starts without a memory file.
        neu({});
        einrichten();
        merken(f.ordner);
        EXPECT_EQ(lesen(merkdatei_pfad()), f.datei);
        EXPECT_EQ(zustand(app())->menue_eintrag.text(), f.label);
        ASSERT_TRUE(gemerkt().has_value());
        // Compared as native bytes, because the in-memory path keeps even the invalid byte
        // unchanged.
        EXPECT_EQ(gemerkt()->native(), f.ordner.native());
    }
}

TEST_F(GemerkterOrdner, AFailedWriteIsReportedAndTheChoiceHoldsForThisRun) {
    einrichten();
    fs::create_directories(merkdatei_pfad());  // a folder where the file should be: no one can write it
    const fs::path gewaehlt = ordner("Exporte");
    merken(gewaehlt);
    // The write error is printed with the OS error text, yet the label and the current folder
    // still follow the choice for the rest of this run.
    EXPECT_EQ(stderr_text(), "App-Hülle: Export-Ordner nicht gemerkt (Is a directory (os error 21))\n");
    EXPECT_EQ(zustand(app())->menue_eintrag.text(), "Export-Ordner: Exporte …");
    EXPECT_EQ(aktueller_ordner(app()), gewaehlt);
}

TEST_F(GemerkterOrdner, ANamedPipeAsMemoryFileHoldsUpNothing) {
    fs::create_directories(app_config_);
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that waited
    // would hang this test.
    ASSERT_EQ(::mkfifo(merkdatei_pfad().c_str(), 0600), 0);
    ExportZustand& z = einrichten();  // reads the memory file: must not wait for a writer
    EXPECT_EQ(gemerkt(), std::nullopt);
    EXPECT_EQ(z.menue_eintrag.text(), "Export-Ordner: Downloads …");

    const fs::path gewaehlt = ordner("Exporte");
    merken(gewaehlt);  // nor wait for a reader
    // Writing with no reader fails at once and is reported like any other write error, while the
    // choice still takes effect.
    EXPECT_EQ(stderr_text(), "App-Hülle: Export-Ordner nicht gemerkt (No such device or address (os error 6))\n");
    EXPECT_EQ(z.menue_eintrag.text(), "Export-Ordner: Exporte …");
    EXPECT_EQ(aktueller_ordner(app()), gewaehlt);
}

TEST_F(GemerkterOrdner, WithoutConfigurationFolderNothingIsReadOrWritten) {
    neu({.home = false, .downloads = false, .app_config = false});
    einrichten();
    // With no home, Downloads or configuration folder, the info names Downloads with an empty
    // path.
    EXPECT_EQ(ordner_info(app()), (ExportOrdner{"Downloads", ""}));
    const fs::path gewaehlt = ordner("Exporte");
    merken(gewaehlt);
    // merken neither creates the file nor reports anything, yet the choice becomes the current
    // folder for this run.
    EXPECT_FALSE(fs::exists(merkdatei_pfad()));
    EXPECT_EQ(stderr_text(), "");
    EXPECT_EQ(ordner_info(app()), (ExportOrdner{"Exporte", gewaehlt.native()}));
}

TEST_F(GemerkterOrdner, ARestartReadsWhatTheFileHolds) {
    einrichten();
    merken(ordner("Exporte "));  // the name ends in a space
    EXPECT_EQ(aktueller_ordner(app()), wurzel_ / "Exporte ");

    // The next launch: the same folders, a fresh application.
    app_.reset();
    // A new application over the same folders stands for a restart: it only knows what the memory
    // file holds.
    app_.emplace(shell::FixedPathResolver::Folders{home_, downloads_, home_ / ".config", app_config_});
    einrichten();
    EXPECT_EQ(gemerkt(), wurzel_ / "Exporte");  // trimmed
    // The trimmed path names a folder that does not exist, so the current folder falls back to
    // Downloads.
    EXPECT_EQ(aktueller_ordner(app()), downloads_);
}

TEST(MenueText, NamesTheFolderOrDownloads) {
    struct Fall {
        std::optional<std::filesystem::path> ordner;
        const char* text;
    };
    // The label takes the last path component and ignores a trailing slash. No path, the root, and
    // a path ending in .. all fall back to Downloads.
    const Fall faelle[] = {
        {"/Users/u/Exporte", "Export-Ordner: Exporte …"},
        {"/Users/u/Exporte/", "Export-Ordner: Exporte …"},
        {std::nullopt, "Export-Ordner: Downloads …"},
        {"/", "Export-Ordner: Downloads …"},
        {"/a/..", "Export-Ordner: Downloads …"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(menue_text(f.ordner), f.text);
    }
    // The ellipsis is the single character U+2026, not three dots.
    EXPECT_EQ(menue_text(std::nullopt), "Export-Ordner: Downloads \u2026");
}

TEST_F(GemerkterOrdner, TheRecordIsCompactJsonWithNameFirst) {
    einrichten();
    // Compact JSON with name before pfad and no spaces between tokens.
    EXPECT_EQ(als_json(ordner_info(app())).dump(),
              R"({"name":"Downloads","pfad":")" + downloads_.native() + R"("})");
    // Quotes, a backslash and a non-ASCII letter exercise JSON escaping in both fields. The
    // non-ASCII letter stays unescaped.
    const fs::path besonders = ordner("Zitat \"x\" \\ ä");
    merken(besonders);
    EXPECT_EQ(als_json(exportordner_lesen(app())).dump(),
              R"({"name":"Zitat \"x\" \\ ä","pfad":")" + (wurzel_ / "Zitat \\\"x\\\" \\\\ ä").native() + R"("})");
}

TEST_F(GemerkterOrdner, TheRootFolderHasNoName) {
    einrichten();
    merken("/");
    // The root has no final component, so the name falls back to Downloads while pfad keeps "/".
    EXPECT_EQ(ordner_info(app()), (ExportOrdner{"Downloads", "/"}));
}

}  // namespace
}  // namespace quelm::exportordner
