/*
 * Tests download redirection through the fixture's application. A download is pointed at a hidden,
 * numbered temporary file in the export folder. On success it is moved to its own name, on failure
 * it is deleted, and when a folder holds its name it goes beside that name under a free numbered
 * one. The tests also cover shortening names to the folder's byte limit and the search for a free
 * name, including the time-stamped last resort.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "exportordner/downloads.hpp"
#include "exportordner/gemerkter_ordner.hpp"
#include "exportordner/menue.hpp"
#include "testumgebung.hpp"

namespace quelm::exportordner {
namespace {

namespace fs = std::filesystem;
using test::lesen;
using test::schreiben;

// Concatenates `anzahl` copies of `teil`; mal(3, "ab") gives "ababab".
std::string mal(std::size_t anzahl, std::string_view teil) {
    std::string ganz;
    for (std::size_t i = 0; i < anzahl; ++i) ganz.append(teil);
    return ganz;
}

// Builds the menu so that the export state exists, since download_beginnt leaves every download
// alone while zustand is null, and creates the Downloads folder.
class Downloads : public test::Testumgebung {
protected:
    void SetUp() override {
        Testumgebung::SetUp();
        einrichten();
    }
    // Loops that call neu run this again to set up the fresh environment.
    void einrichten() {
        ASSERT_TRUE(menue_bauen(app()).ok());
        fs::create_directories(downloads_);
    }
    // Starts a download as the web view would and writes its content.
    fs::path beginnen(DownloadKennung kennung, const fs::path& vorschlag, std::string_view inhalt = "daten") {
        fs::path ziel = vorschlag;
        download_beginnt(app(), kennung, ziel);
        // An unredirected download keeps its proposal, which is then left untouched.
        if (ziel != vorschlag) schreiben(ziel, inhalt);
        return ziel;
    }
    std::optional<LaufenderDownload> eintrag(DownloadKennung kennung) {
        // Copies the entry under the lock so the test reads it without holding that lock.
        return zustand(app())->downloads.mit([&](auto& d) -> std::optional<LaufenderDownload> {
            auto it = d.find(kennung);
            if (it == d.end()) return std::nullopt;
            return it->second;
        });
    }
    std::size_t laufend() {
        return zustand(app())->downloads.mit([](auto& d) { return d.size(); });
    }
};

// The counter starts at 0, so the first temporary name carries ".0" and the second ".1". Only the
// proposal's last component is kept, and "/vorschlag" plays no part.
TEST_F(Downloads, RedirectsToAHiddenNumberedNameInTheExportFolder) {
    fs::path ziel = "/vorschlag/bericht.pdf";
    download_beginnt(app(), 1, ziel);
    EXPECT_EQ(ziel, downloads_ / ".bericht.pdf.0.laeuft");
    EXPECT_EQ(eintrag(1), (LaufenderDownload{downloads_ / ".bericht.pdf.0.laeuft", downloads_ / "bericht.pdf"}));
    EXPECT_FALSE(fs::exists(ziel));  // nothing is created at the start

    fs::path zweit = "/vorschlag/bericht.pdf";
    download_beginnt(app(), 2, zweit);
    EXPECT_EQ(zweit, downloads_ / ".bericht.pdf.1.laeuft");  // same name, its own temporary file
    EXPECT_EQ(eintrag(2)->zieldatei, downloads_ / "bericht.pdf");
}

TEST_F(Downloads, NamesTheDownloadAfterTheProposedPath) {
    struct Fall {
        const char* vorschlag;
        const char* name;
    };
    const Fall faelle[] = {
        {"", "export"},          {"/", "export"},          {"/tmp/a/..", "export"},
        {"/tmp/b.txt/", "b.txt"}, {"nur.zip", "nur.zip"}, {"/tmp/caf\xE9.txt", "caf\uFFFD.txt"},
    };
    // Setting the counter to 5 makes each case's number equal its id n. The proposals "", "/" and
    // "/tmp/a/.." have no last component and become "export". The invalid UTF-8 byte is expected
    // as U+FFFD in the name.
    zustand(app())->zaehler = 5;
    std::uint64_t n = 5;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.vorschlag);
        fs::path ziel = f.vorschlag;
        download_beginnt(app(), n, ziel);
        EXPECT_EQ(eintrag(n)->zieldatei, downloads_ / f.name);
        EXPECT_EQ(ziel, downloads_ / ("." + std::string(f.name) + "." + std::to_string(n++) + ".laeuft"));
    }
}

TEST_F(Downloads, WithoutAnyFolderTheDownloadStaysWhereProposed) {
    // Without home and Downloads folders aktueller_ordner is none, so nothing is redirected or
    // recorded, and the counter is not advanced, because fetch_add comes after the folder check.
    neu({.home = false, .downloads = false});
    ASSERT_TRUE(menue_bauen(app()).ok());
    const fs::path vorschlag = wurzel_ / "bericht.pdf";
    fs::path ziel = vorschlag;
    download_beginnt(app(), 1, ziel);
    EXPECT_EQ(ziel, vorschlag);
    EXPECT_EQ(zustand(app())->zaehler.load(), 0u);
    EXPECT_EQ(laufend(), 0u);

    schreiben(vorschlag, "daten");
    // Both ends find no entry for id 1, so the proposal keeps its content and nothing is reported.
    download_endet(app(), 1, true);
    download_endet(app(), 1, false);
    EXPECT_EQ(lesen(vorschlag), "daten");
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Downloads, AFinishedDownloadTakesItsNameReplacingAFile) {
    schreiben(downloads_ / "bericht.pdf", "alt");
    // A plain rename replaces an existing file of the target name.
    const fs::path zwischen = beginnen(1, "bericht.pdf", "neu");
    download_endet(app(), 1, true);
    EXPECT_EQ(lesen(downloads_ / "bericht.pdf"), "neu");
    EXPECT_FALSE(fs::exists(zwischen));
    EXPECT_EQ(laufend(), 0u);
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Downloads, ANameTakenByAFolderMakesItGoBesideUnderAFreeName) {
    struct Fall {
        const char* name;
        std::vector<const char*> belegt;  // beside the folder of the name
        const char* frei;
    };
    // Splitting happens at the last dot unless that dot is the first character: "archiv.tar.gz"
    // keeps "gz", ".profil" has no extension, and "liste." has an empty one. Candidate 1 is the
    // folder itself, so the search yields "(2)", or "(3)" when "(2)" is taken.
    const Fall faelle[] = {
        {"bericht.pdf", {}, "bericht (2).pdf"},
        {"bericht.pdf", {"bericht (2).pdf"}, "bericht (3).pdf"},
        {"archiv.tar.gz", {}, "archiv.tar (2).gz"},
        {".profil", {}, ".profil (2)"},
        {"liste.", {}, "liste (2)."},
    };
    int nummer = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        neu({});
        einrichten();
        // A folder at the name makes the rename fail with EISDIR, which starts the placing beside
        // it.
        fs::create_directories(downloads_ / f.name);
        for (const char* b : f.belegt) schreiben(downloads_ / b, "belegt");
        const DownloadKennung kennung = nummer++;
        const fs::path zwischen = beginnen(kennung, f.name, "inhalt");
        download_endet(app(), kennung, true);
        EXPECT_EQ(lesen(downloads_ / f.frei), "inhalt");
        EXPECT_FALSE(fs::exists(zwischen));
        EXPECT_EQ(stderr_text(), "App-Hülle: " + (downloads_ / f.name).native() +
                                     " nicht ersetzt (Is a directory (os error 21)) — lege daneben ab.\n");
        for (const char* b : f.belegt) EXPECT_EQ(lesen(downloads_ / b), "belegt");
    }
}

// The rename fails with ENOENT, and the move beside it fails with ENOENT as well. That is not
// EEXIST, so daneben_ablegen stops at once and only one line is written.
TEST_F(Downloads, AVanishedTemporaryFileIsReportedOnceAndNothingElseHappens) {
    const fs::path zwischen = beginnen(1, "bericht.pdf");
    fs::remove(zwischen);
    download_endet(app(), 1, true);
    EXPECT_EQ(stderr_text(), "App-Hülle: " + (downloads_ / "bericht.pdf").native() +
                                 " nicht ersetzt (No such file or directory (os error 2)) — lege daneben ab.\n");
    EXPECT_TRUE(fs::is_empty(downloads_));
}

TEST_F(Downloads, AFailedDownloadIsDeleted) {
    const fs::path zwischen = beginnen(1, "bericht.pdf");
    // The temporary file is removed with an error code, so a file that is already gone yields no
    // message.
    download_endet(app(), 1, false);
    EXPECT_FALSE(fs::exists(zwischen));
    EXPECT_FALSE(fs::exists(downloads_ / "bericht.pdf"));

    const fs::path weg = beginnen(2, "bericht.pdf");
    fs::remove(weg);
    download_endet(app(), 2, false);  // already gone: no message
    EXPECT_EQ(laufend(), 0u);
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Downloads, UnknownIdsAreIgnored) {
    const fs::path zwischen = beginnen(1, "bericht.pdf");
    // Neither id 2 nor id 0 was recorded; entry 1 and its file remain.
    download_endet(app(), 2, true);
    download_endet(app(), 0, false);
    EXPECT_TRUE(fs::exists(zwischen));
    EXPECT_EQ(laufend(), 1u);
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Downloads, ADownloadEndsInTheFolderOfItsStart) {
    const fs::path zwischen = beginnen(1, "bericht.pdf");
    const fs::path neuer_ordner = ordner("Neu");
    // The target was fixed when the download started, so remembering another folder later moves
    // nothing, while the counter goes on to 1 in the new folder.
    ASSERT_TRUE(app().runtime().spawn([&] { ordner_merken(app(), neuer_ordner); }).join().ok());
    download_endet(app(), 1, true);
    EXPECT_TRUE(fs::exists(downloads_ / "bericht.pdf"));
    EXPECT_TRUE(fs::is_empty(neuer_ordner));
    EXPECT_EQ(beginnen(2, "b.txt"), neuer_ordner / ".b.txt.1.laeuft");
}

// A double click on a link: two downloads of one address and one name.
TEST_F(Downloads, TwoDownloadsOfOneAddressEachEndWithTheirOwnFile) {
    // Each order runs in a fresh environment. The counter gives the two downloads different
    // temporary files, and each end moves its own file onto the shared name.
    for (const bool erst_zuerst : {true, false}) {
        SCOPED_TRACE(erst_zuerst ? "first ends first" : "second ends first");
        neu({});
        einrichten();
        schreiben(downloads_ / "bericht.pdf", "alt");
        const fs::path erst = beginnen(1, "bericht.pdf", "erst");
        const fs::path zweit = beginnen(2, "bericht.pdf", "zweit");
        EXPECT_EQ(laufend(), 2u);
        EXPECT_NE(erst, zweit);
        download_endet(app(), erst_zuerst ? 1 : 2, true);
        EXPECT_EQ(lesen(downloads_ / "bericht.pdf"), erst_zuerst ? "erst" : "zweit");
        download_endet(app(), erst_zuerst ? 2 : 1, true);
        // The later end replaces the earlier, as for any two of one name.
        EXPECT_EQ(lesen(downloads_ / "bericht.pdf"), erst_zuerst ? "zweit" : "erst");
        EXPECT_EQ(test::dateien(downloads_), std::vector<std::string>{"bericht.pdf"});
        EXPECT_EQ(stderr_text(), "");
    }
}

// Removing home also removes the Downloads folder's parent; create_directories in ordner_bereit
// makes both again.
TEST_F(Downloads, AMissingDownloadsFolderIsCreated) {
    fs::remove_all(downloads_);
    fs::remove_all(home_);  // with its parent
    const fs::path zwischen = beginnen(1, "bericht.pdf", "inhalt");
    EXPECT_EQ(zwischen, downloads_ / ".bericht.pdf.0.laeuft");
    EXPECT_TRUE(fs::is_directory(downloads_));
    download_endet(app(), 1, true);
    EXPECT_EQ(lesen(downloads_ / "bericht.pdf"), "inhalt");
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Downloads, ADownloadsFolderThatCannotBeMadeLeavesTheProposal) {
    fs::remove_all(downloads_);
    // A file at the Downloads path makes create_directories fail with ENOTDIR. The proposal stays,
    // and the counter is untouched because the check comes before fetch_add.
    schreiben(downloads_, "eine Datei");
    const fs::path vorschlag = wurzel_ / "bericht.pdf";
    fs::path ziel = vorschlag;
    download_beginnt(app(), 1, ziel);
    EXPECT_EQ(ziel, vorschlag);
    EXPECT_EQ(laufend(), 0u);
    EXPECT_EQ(zustand(app())->zaehler.load(), 0u);
    EXPECT_EQ(stderr_text(), "App-Hülle: Download-Ordner " + downloads_.native() +
                                 " nicht angelegt (Not a directory (os error 20))\n");
}

TEST_F(Downloads, AVanishedRememberedFolderFallsBackToTheCreatedDownloadsFolder) {
    const fs::path weg = ordner("Weg");
    // A remembered folder that is gone fails the folder test in aktueller_ordner, so the Downloads
    // folder is used and created.
    ASSERT_TRUE(app().runtime().spawn([&] { ordner_merken(app(), weg); }).join().ok());
    fs::remove_all(weg);
    fs::remove_all(downloads_);
    EXPECT_EQ(beginnen(1, "b.txt"), downloads_ / ".b.txt.0.laeuft");
    EXPECT_TRUE(fs::is_directory(downloads_));
    EXPECT_FALSE(fs::exists(weg));  // only the Downloads folder is made
}

TEST(Zwischenname, ShortensTheNameToFitAndKeepsTheNumber) {
    struct Fall {
        const char* name;
        std::string wortlaut;
        std::uint64_t n;
        std::size_t hoechstens;
        std::string erwartet;
    };
    // ".0.laeuft" takes 9 bytes and the leading dot 1, so a limit of 244 leaves 234 for the name.
    // With counter 12, ".12.laeuft" takes 10, leaving 233. The two-byte ö starting at byte 234
    // would be split, so the cut backs up to 233 bytes; starting at byte 233 it ends exactly at
    // 234 and stays.
    const std::string a240(240, 'a');
    const std::string oe = "\u00F6";  // two bytes
    const Fall faelle[] = {
        {"short", "bericht.pdf", 0, 244, ".bericht.pdf.0.laeuft"},
        {"exactly fits", std::string(234, 'a'), 0, 244, "." + std::string(234, 'a') + ".0.laeuft"},
        {"one byte too long", std::string(235, 'a'), 0, 244, "." + std::string(234, 'a') + ".0.laeuft"},
        {"240 bytes, counter 12", a240, 12, 244, "." + std::string(233, 'a') + ".12.laeuft"},
        {"cut inside a character", std::string(233, 'a') + oe + "b", 0, 244,
         "." + std::string(233, 'a') + ".0.laeuft"},
        {"cut after a character", std::string(232, 'a') + oe + "b", 0, 244,
         "." + std::string(232, 'a') + oe + ".0.laeuft"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string name = zwischenname(f.wortlaut, f.n, f.hoechstens);
        EXPECT_EQ(name, f.erwartet);
        EXPECT_LE(name.size(), f.hoechstens);
    }
}

TEST_F(Downloads, ALongNameFitsWhileItRunsAndArrivesWhole) {
    // Names of 200, 240 and 255 bytes: the shortened temporary name plus the web view's ending
    // must still be creatable, and the final name fits whole. The length doubles as the download
    // id.
    for (const std::size_t laenge : {200u, 240u, 255u}) {
        SCOPED_TRACE(laenge);
        const std::string name = std::string(laenge - 4, 'x') + ".txt";
        fs::path zwischen = name;
        download_beginnt(app(), laenge, zwischen);
        // As the web view writes: under its own ending, renamed when done.
        const fs::path im_lauf = zwischen.native() + std::string(WEB_ANSICHT_ENDUNG);
        schreiben(im_lauf, "lang");
        ASSERT_TRUE(fs::exists(im_lauf)) << im_lauf;
        fs::rename(im_lauf, zwischen);
        download_endet(app(), laenge, true);
        EXPECT_EQ(lesen(downloads_ / name), "lang");
        EXPECT_FALSE(fs::exists(zwischen));
    }
    EXPECT_EQ(stderr_text(), "");
}

// Beyond the folder's limit a name could be written only under its
// shortened hidden name; its own name is shortened to fit as well.
TEST_F(Downloads, ANameBeyondTheFolderLimitArrivesShortened) {
    ASSERT_EQ(::pathconf(downloads_.c_str(), _PC_NAME_MAX), 255) << "the cases assume a limit of 255 bytes";
    struct Fall {
        std::string name;
        bool ordner_im_weg;  // a folder bears the shortened name
        std::string gekuerzt;
        std::string abgelegt;
    };
    const std::string cjk = "\u6587";
    const std::string ae = "\u00E4";
    // 127 ä (254 bytes) plus ".txt" is 258 bytes. 251 bytes are left for the stem, and 251 would
    // split an ä, so it stops at 250, which is 125 ä. For 88 three-byte characters, 251 bytes hold
    // 83 of them. Beside a folder, " (2)" takes 4 more bytes, leaving 247: that is 123 ä or 82
    // characters.
    const Fall faelle[] = {
        {mal(127, ae) + ".txt", false, mal(125, ae) + ".txt", mal(125, ae) + ".txt"},
        {mal(88, cjk) + ".pdf", false, mal(83, cjk) + ".pdf", mal(83, cjk) + ".pdf"},
        {mal(127, ae) + ".txt", true, mal(125, ae) + ".txt", mal(123, ae) + " (2).txt"},
        {mal(88, cjk) + ".pdf", true, mal(83, cjk) + ".pdf", mal(82, cjk) + " (2).pdf"},
    };
    DownloadKennung kennung = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::to_string(f.name.size()) + (f.ordner_im_weg ? " bytes beside a folder" : " bytes"));
        neu({});
        einrichten();
        if (f.ordner_im_weg) fs::create_directories(downloads_ / f.gekuerzt);
        fs::path zwischen = f.name;
        download_beginnt(app(), ++kennung, zwischen);
        // The target is already shortened at the start, so the folder in the way is met when the
        // download ends.
        EXPECT_EQ(eintrag(kennung)->zieldatei, downloads_ / f.gekuerzt);
        // As the web view writes: under its own ending, renamed when done.
        const fs::path im_lauf = zwischen.native() + std::string(WEB_ANSICHT_ENDUNG);
        schreiben(im_lauf, "lang");
        ASSERT_TRUE(fs::exists(im_lauf)) << im_lauf;
        fs::rename(im_lauf, zwischen);
        download_endet(app(), kennung, true);
        EXPECT_EQ(lesen(downloads_ / f.abgelegt), "lang");
        std::vector<std::string> erwartet{f.abgelegt};
        if (f.ordner_im_weg) erwartet.push_back(f.gekuerzt);
        std::sort(erwartet.begin(), erwartet.end());
        EXPECT_EQ(test::dateien(downloads_), erwartet);
        const std::string meldung = "App-Hülle: " + (downloads_ / f.gekuerzt).native() +
                                    " nicht ersetzt (Is a directory (os error 21)) — lege daneben ab.\n";
        EXPECT_EQ(stderr_text(), f.ordner_im_weg ? meldung : "");
    }
}

// Number 1 is unnumbered and any other number appears in parentheses before the extension; an
// empty extension still keeps its dot.
TEST(Kandidat, BuildsNumberedNames) {
    struct Fall {
        const char* stamm;
        std::optional<const char*> endung;
        const char* n1;
        const char* n2;
        const char* n999;
    };
    const Fall faelle[] = {
        {"bericht", "pdf", "bericht.pdf", "bericht (2).pdf", "bericht (999).pdf"},
        {"archiv.tar", "gz", "archiv.tar.gz", "archiv.tar (2).gz", "archiv.tar (999).gz"},
        {"README", std::nullopt, "README", "README (2)", "README (999)"},
        {".profil", std::nullopt, ".profil", ".profil (2)", ".profil (999)"},
        {".daten", "json", ".daten.json", ".daten (2).json", ".daten (999).json"},
        {"liste", "", "liste.", "liste (2).", "liste (999)."},
    };
    const std::filesystem::path ordner = "/ordner";
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.n1);
        std::optional<std::string_view> endung;
        if (f.endung) endung = *f.endung;
        EXPECT_EQ(kandidat(f.stamm, endung, ordner, false, 1, 255), ordner / f.n1);
        EXPECT_EQ(kandidat(f.stamm, endung, ordner, true, 2, 255), ordner / f.n2);
        EXPECT_EQ(kandidat(f.stamm, endung, ordner, true, 999, 255), ordner / f.n999);
    }
}

TEST(Kandidat, CutsTheStemToFitKeepingNumberAndExtension) {
    struct Fall {
        const char* was;
        std::string stamm;
        std::optional<std::string> endung;
        std::optional<std::uint64_t> nummer;
        std::string erwartet;
    };
    const std::string cjk = "\u6587";  // three bytes
    const std::string ae = "\u00E4";   // two bytes
    // Each case reserves the number and extension first: " (2)" and ".pdf" take 8 bytes, leaving
    // 247 of 255; " (999)" and ".txt" take 10, leaving 245, which is 122 ä. The ten-digit number
    // in parentheses takes 13 bytes, leaving 238, which is 119 ä. An extension of 300 bytes leaves
    // the stem no room, so "a." plus the extension is cut as one: 253 x, or 249 with " (2)". A
    // stem of one three-byte character fits only 2 bytes, so it too is cut as one with the
    // extension.
    const Fall faelle[] = {
        {"exactly fits", mal(251, "a"), "pdf", std::nullopt, mal(251, "a") + ".pdf"},
        {"one byte too long", mal(252, "a"), "pdf", std::nullopt, mal(251, "a") + ".pdf"},
        {"numbered", mal(252, "a"), "pdf", 2, mal(247, "a") + " (2).pdf"},
        {"88 three-byte characters", mal(88, cjk), "pdf", std::nullopt, mal(83, cjk) + ".pdf"},
        {"88 three-byte characters, numbered", mal(88, cjk), "pdf", 2, mal(82, cjk) + " (2).pdf"},
        {"127 two-byte characters", mal(127, ae), "txt", std::nullopt, mal(125, ae) + ".txt"},
        {"127 two-byte characters, numbered", mal(127, ae), "txt", 999, mal(122, ae) + " (999).txt"},
        {"time-stamped", mal(127, ae), "txt", 1765843200, mal(119, ae) + " (1765843200).txt"},
        {"no extension", mal(300, "a"), std::nullopt, 999, mal(249, "a") + " (999)"},
        {"empty extension", mal(300, "a"), "", std::nullopt, mal(254, "a") + "."},
        {"an extension too long to keep", "a", mal(300, "x"), std::nullopt, "a." + mal(253, "x")},
        {"an extension too long to keep, numbered", "a", mal(300, "x"), 2, "a." + mal(249, "x") + " (2)"},
        {"no whole character of the stem left", cjk, mal(252, "x"), std::nullopt, cjk + "." + mal(251, "x")},
    };
    const fs::path ordner = "/ordner";
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        std::optional<std::string_view> endung;
        if (f.endung) endung = *f.endung;
        const fs::path pfad = kandidat(f.stamm, endung, ordner, f.nummer.has_value(), f.nummer.value_or(1), 255);
        EXPECT_EQ(pfad, ordner / f.erwartet);
        EXPECT_LE(pfad.filename().native().size(), 255u);
    }
}

class FreierName : public test::Testumgebung {};

TEST_F(FreierName, TakesTheFirstFreeCandidate) {
    struct Fall {
        const char* name;
        std::vector<const char*> belegt;
        const char* frei;
    };
    // The first free number is taken, not the one after the highest taken: with "(3)" taken and
    // "(2)" free, the result is "(2)".
    const Fall faelle[] = {
        {"bericht.pdf", {}, "bericht.pdf"},
        {"report", {"report", "report (2)"}, "report (3)"},
        {".profil", {".profil"}, ".profil (2)"},
        {".daten.json", {".daten.json"}, ".daten (2).json"},
        {"liste.", {"liste."}, "liste (2)."},
        {"lücke.txt", {"lücke.txt", "lücke (3).txt"}, "lücke (2).txt"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const fs::path ablage = ordner(std::string("ablage-") + f.name);
        for (const char* b : f.belegt) schreiben(ablage / b, "x");
        EXPECT_EQ(freier_name(ablage, f.name), ablage / f.frei);
    }
    const fs::path ablage = ordner("verweis");
    // stat follows the dangling link, fails, and so counts the name as free.
    fs::create_symlink(ablage / "nirgends", ablage / "verweis.txt");
    EXPECT_EQ(freier_name(ablage, "verweis.txt"), ablage / "verweis.txt");
}

TEST_F(FreierName, AfterNineHundredNinetyNineTakenNamesUsesTheTime) {
    const fs::path ablage = ordner("voll");
    schreiben(ablage / "bericht.pdf", "x");
    // With the plain name and every number up to 999 taken, the search falls back to the current
    // seconds, untested.
    for (int n = 2; n <= 999; ++n) schreiben(ablage / ("bericht (" + std::to_string(n) + ").pdf"), "x");
    const auto sekunden = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto vorher = sekunden();
    const std::string name = freier_name(ablage, "bericht.pdf").filename().native();
    const auto nachher = sekunden();
    ASSERT_EQ(name.rfind("bericht (", 0), 0u) << name;
    ASSERT_EQ(name.substr(name.size() - 5), ").pdf") << name;
    // "bericht (" is 9 bytes and ").pdf" is 5, so the number starts at byte 9 and is 14 bytes
    // shorter than the name.
    const long long s = std::stoll(name.substr(9, name.size() - 14));
    EXPECT_GE(s, vorher);
    EXPECT_LE(s, nachher);
}

}  // namespace
}  // namespace quelm::exportordner
