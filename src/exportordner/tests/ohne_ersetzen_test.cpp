// Moving beside a taken name where the no-replace rename is missing, as on
// network shares and some FUSE file systems.
#include <cerrno>

#include <gtest/gtest.h>

#include "exportordner/downloads.hpp"
#include "exportordner/menue.hpp"
#include "exportordner/ohne_ersetzen.hpp"
#include "testumgebung.hpp"

namespace quelm::exportordner {
namespace {

namespace fs = std::filesystem;
using test::lesen;
using test::schreiben;

int ohne_flagge(const char*, const char*) {
    errno = EINVAL;
    return -1;
}
int ohne_verknuepfung(const char*, const char*) {
    errno = EPERM;
    return -1;
}

// A share that knows hard links but not the flag (NFS), and one that
// knows neither (SMB without Unix extensions, FAT through FUSE).
const Dateisystem NFS{&ohne_flagge, echtes_dateisystem().verknuepfen};
const Dateisystem SMB{&ohne_flagge, &ohne_verknuepfung};

class OhneErsetzen : public test::Testumgebung {};

TEST_F(OhneErsetzen, MovesToAFreeNameWithoutTheFlag) {
    for (const auto* dateisystem : {&echtes_dateisystem(), &NFS, &SMB}) {
        const fs::path ablage = ordner("frei");
        schreiben(ablage / ".a.0.laeuft", "inhalt");
        EXPECT_EQ(verschieben_ohne_ersetzen(ablage / ".a.0.laeuft", ablage / "a", *dateisystem), 0);
        EXPECT_EQ(lesen(ablage / "a"), "inhalt");
        EXPECT_EQ(test::dateien(ablage), std::vector<std::string>{"a"});
        fs::remove_all(ablage);
    }
}

TEST_F(OhneErsetzen, NeverReplacesATakenName) {
    for (const auto* dateisystem : {&echtes_dateisystem(), &NFS, &SMB}) {
        const fs::path ablage = ordner("belegt");
        schreiben(ablage / ".a.0.laeuft", "neu");
        schreiben(ablage / "a", "alt");
        EXPECT_EQ(verschieben_ohne_ersetzen(ablage / ".a.0.laeuft", ablage / "a", *dateisystem), EEXIST);
        EXPECT_EQ(lesen(ablage / "a"), "alt");
        EXPECT_EQ(lesen(ablage / ".a.0.laeuft"), "neu");
        fs::remove_all(ablage);
    }
}

TEST_F(OhneErsetzen, AMissingSourceIsAnErrorOfItsOwn) {
    const fs::path ablage = ordner("leer");
    for (const auto* dateisystem : {&echtes_dateisystem(), &NFS, &SMB}) {
        EXPECT_EQ(verschieben_ohne_ersetzen(ablage / ".weg", ablage / "a", *dateisystem), ENOENT);
    }
    EXPECT_TRUE(fs::is_empty(ablage));
}

// The whole download on such a share: its name is taken by a folder, so
// it goes beside, and nothing may stay hidden.
TEST_F(OhneErsetzen, AFinishedDownloadOnAShareIsNeverLeftHidden) {
    for (const auto* dateisystem : {&NFS, &SMB}) {
        neu({});
        ASSERT_TRUE(menue_bauen(app()).ok());
        fs::create_directories(downloads_ / "bericht.pdf");
        schreiben(downloads_ / "bericht (2).pdf", "belegt");
        fs::path ziel = "bericht.pdf";
        download_beginnt(app(), 7, ziel);
        schreiben(ziel, "inhalt");
        download_endet(app(), 7, true, *dateisystem);
        EXPECT_EQ(lesen(downloads_ / "bericht (3).pdf"), "inhalt");
        EXPECT_EQ(lesen(downloads_ / "bericht (2).pdf"), "belegt");
        EXPECT_EQ(test::dateien(downloads_), (std::vector<std::string>{"bericht (2).pdf", "bericht (3).pdf", "bericht.pdf"}));
    }
}

// A dangling link counts as a free name, yet the move may not replace it:
// the search goes on past it instead of trying the same name again.
TEST_F(OhneErsetzen, AFinishedDownloadGoesPastADanglingLink) {
    for (const auto* dateisystem : {&echtes_dateisystem(), &NFS, &SMB}) {
        neu({});
        ASSERT_TRUE(menue_bauen(app()).ok());
        fs::create_directories(downloads_ / "bericht.pdf");
        fs::create_symlink(downloads_ / "nirgends", downloads_ / "bericht (2).pdf");
        fs::path ziel = "bericht.pdf";
        download_beginnt(app(), 7, ziel);
        schreiben(ziel, "inhalt");
        download_endet(app(), 7, true, *dateisystem);
        EXPECT_EQ(lesen(downloads_ / "bericht (3).pdf"), "inhalt");
        EXPECT_EQ(fs::read_symlink(downloads_ / "bericht (2).pdf"), downloads_ / "nirgends");
        EXPECT_EQ(test::dateien(downloads_),
                  (std::vector<std::string>{"bericht (2).pdf", "bericht (3).pdf", "bericht.pdf"}));
    }
}

int immer_belegt(const char*, const char*) {
    errno = EEXIST;
    return -1;
}

// Where every name is refused, the search ends after the last candidate
// and the file stays where it was written.
TEST_F(OhneErsetzen, WhereEveryNameIsTakenTheFileStaysInPlace) {
    const Dateisystem belegt{&immer_belegt, &immer_belegt};
    ASSERT_TRUE(menue_bauen(app()).ok());
    fs::create_directories(downloads_ / "bericht.pdf");
    fs::path ziel = "bericht.pdf";
    download_beginnt(app(), 7, ziel);
    schreiben(ziel, "inhalt");
    download_endet(app(), 7, true, belegt);
    EXPECT_EQ(lesen(ziel), "inhalt");
    EXPECT_EQ(test::dateien(downloads_), (std::vector<std::string>{".bericht.pdf.0.laeuft", "bericht.pdf"}));
}

}  // namespace
}  // namespace quelm::exportordner
