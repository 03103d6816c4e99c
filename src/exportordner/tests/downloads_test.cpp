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

class Downloads : public test::Testumgebung {
protected:
    void SetUp() override {
        Testumgebung::SetUp();
        einrichten();
    }
    void einrichten() {
        ASSERT_TRUE(menue_bauen(app()).ok());
        fs::create_directories(downloads_);
    }
    // Starts a download as the web view would and writes its content.
    fs::path beginnen(const std::string& adresse, const fs::path& vorschlag, std::string_view inhalt = "daten") {
        fs::path ziel = vorschlag;
        download_beginnt(app(), adresse, ziel);
        if (ziel != vorschlag) schreiben(ziel, inhalt);
        return ziel;
    }
    std::optional<LaufenderDownload> eintrag(const std::string& adresse) {
        return zustand(app())->downloads.mit([&](auto& d) -> std::optional<LaufenderDownload> {
            auto it = d.find(adresse);
            if (it == d.end()) return std::nullopt;
            return it->second;
        });
    }
    std::size_t laufend() {
        return zustand(app())->downloads.mit([](auto& d) { return d.size(); });
    }
};

TEST_F(Downloads, RedirectsToAHiddenNumberedNameInTheExportFolder) {
    fs::path ziel = "/vorschlag/bericht.pdf";
    download_beginnt(app(), "https://x/1", ziel);
    EXPECT_EQ(ziel, downloads_ / ".bericht.pdf.0.laeuft");
    EXPECT_EQ(eintrag("https://x/1"), (LaufenderDownload{downloads_ / ".bericht.pdf.0.laeuft", downloads_ / "bericht.pdf"}));
    EXPECT_FALSE(fs::exists(ziel));  // nothing is created at the start

    fs::path zweit = "/vorschlag/bericht.pdf";
    download_beginnt(app(), "https://x/2", zweit);
    EXPECT_EQ(zweit, downloads_ / ".bericht.pdf.1.laeuft");  // same name, its own temporary file
    EXPECT_EQ(eintrag("https://x/2")->zieldatei, downloads_ / "bericht.pdf");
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
    zustand(app())->zaehler = 5;
    std::uint64_t n = 5;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.vorschlag);
        fs::path ziel = f.vorschlag;
        download_beginnt(app(), f.vorschlag, ziel);
        EXPECT_EQ(ziel, downloads_ / ("." + std::string(f.name) + "." + std::to_string(n++) + ".laeuft"));
        EXPECT_EQ(eintrag(f.vorschlag)->zieldatei, downloads_ / f.name);
    }
}

TEST_F(Downloads, WithoutAnyFolderTheDownloadStaysWhereProposed) {
    neu({.home = false, .downloads = false});
    ASSERT_TRUE(menue_bauen(app()).ok());
    const fs::path vorschlag = wurzel_ / "bericht.pdf";
    fs::path ziel = vorschlag;
    download_beginnt(app(), "https://x/1", ziel);
    EXPECT_EQ(ziel, vorschlag);
    EXPECT_EQ(zustand(app())->zaehler.load(), 0u);
    EXPECT_EQ(laufend(), 0u);

    schreiben(vorschlag, "daten");
    download_endet(app(), "https://x/1", true);
    download_endet(app(), "https://x/1", false);
    EXPECT_EQ(lesen(vorschlag), "daten");
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Downloads, AFinishedDownloadTakesItsNameReplacingAFile) {
    schreiben(downloads_ / "bericht.pdf", "alt");
    const fs::path zwischen = beginnen("https://x/1", "bericht.pdf", "neu");
    download_endet(app(), "https://x/1", true);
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
        fs::create_directories(downloads_ / f.name);
        for (const char* b : f.belegt) schreiben(downloads_ / b, "belegt");
        const std::string adresse = "https://x/" + std::to_string(nummer++);
        const fs::path zwischen = beginnen(adresse, f.name, "inhalt");
        download_endet(app(), adresse, true);
        EXPECT_EQ(lesen(downloads_ / f.frei), "inhalt");
        EXPECT_FALSE(fs::exists(zwischen));
        EXPECT_EQ(stderr_text(), "App-Hülle: " + (downloads_ / f.name).native() +
                                     " nicht ersetzt (Is a directory (os error 21)) — lege daneben ab.\n");
        for (const char* b : f.belegt) EXPECT_EQ(lesen(downloads_ / b), "belegt");
    }
}

TEST_F(Downloads, AVanishedTemporaryFileIsReportedOnceAndNothingElseHappens) {
    const fs::path zwischen = beginnen("https://x/1", "bericht.pdf");
    fs::remove(zwischen);
    download_endet(app(), "https://x/1", true);
    EXPECT_EQ(stderr_text(), "App-Hülle: " + (downloads_ / "bericht.pdf").native() +
                                 " nicht ersetzt (No such file or directory (os error 2)) — lege daneben ab.\n");
    EXPECT_TRUE(fs::is_empty(downloads_));
}

TEST_F(Downloads, AFailedDownloadIsDeleted) {
    const fs::path zwischen = beginnen("https://x/1", "bericht.pdf");
    download_endet(app(), "https://x/1", false);
    EXPECT_FALSE(fs::exists(zwischen));
    EXPECT_FALSE(fs::exists(downloads_ / "bericht.pdf"));

    const fs::path weg = beginnen("https://x/2", "bericht.pdf");
    fs::remove(weg);
    download_endet(app(), "https://x/2", false);  // already gone: no message
    EXPECT_EQ(laufend(), 0u);
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Downloads, UnknownAddressesAreIgnored) {
    const fs::path zwischen = beginnen("https://x/1", "bericht.pdf");
    download_endet(app(), "https://x/1/", true);  // not the same text
    download_endet(app(), "HTTPS://x/1", false);
    EXPECT_TRUE(fs::exists(zwischen));
    EXPECT_EQ(laufend(), 1u);
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Downloads, ADownloadEndsInTheFolderOfItsStart) {
    const fs::path zwischen = beginnen("https://x/1", "bericht.pdf");
    const fs::path neuer_ordner = ordner("Neu");
    ASSERT_TRUE(app().runtime().spawn([&] { ordner_merken(app(), neuer_ordner); }).join().ok());
    download_endet(app(), "https://x/1", true);
    EXPECT_TRUE(fs::exists(downloads_ / "bericht.pdf"));
    EXPECT_TRUE(fs::is_empty(neuer_ordner));
    EXPECT_EQ(beginnen("https://x/2", "b.txt"), neuer_ordner / ".b.txt.1.laeuft");
}

TEST_F(Downloads, ARestartedAddressReplacesItsEntry) {
    const fs::path erst = beginnen("https://x/1", "bericht.pdf", "erst");
    const fs::path zweit = beginnen("https://x/1", "bericht.pdf", "zweit");
    EXPECT_EQ(laufend(), 1u);
    EXPECT_EQ(eintrag("https://x/1")->zwischendatei, zweit);
    download_endet(app(), "https://x/1", true);
    EXPECT_EQ(lesen(downloads_ / "bericht.pdf"), "zweit");
    EXPECT_TRUE(fs::exists(erst));  // dropped without a file operation
}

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
        EXPECT_EQ(kandidat(f.stamm, endung, ordner, false, 1), ordner / f.n1);
        EXPECT_EQ(kandidat(f.stamm, endung, ordner, true, 2), ordner / f.n2);
        EXPECT_EQ(kandidat(f.stamm, endung, ordner, true, 999), ordner / f.n999);
    }
}

class FreierName : public test::Testumgebung {};

TEST_F(FreierName, TakesTheFirstFreeCandidate) {
    struct Fall {
        const char* name;
        std::vector<const char*> belegt;
        const char* frei;
    };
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
    fs::create_symlink(ablage / "nirgends", ablage / "verweis.txt");
    EXPECT_EQ(freier_name(ablage, "verweis.txt"), ablage / "verweis.txt");
}

TEST_F(FreierName, AfterNineHundredNinetyNineTakenNamesUsesTheTime) {
    const fs::path ablage = ordner("voll");
    schreiben(ablage / "bericht.pdf", "x");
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
    const long long s = std::stoll(name.substr(9, name.size() - 14));
    EXPECT_GE(s, vorher);
    EXPECT_LE(s, nachher);
}

}  // namespace
}  // namespace quelm::exportordner
