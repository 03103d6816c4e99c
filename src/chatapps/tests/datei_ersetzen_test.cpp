/*
 * Tests datei_ersetzen, which writes new content to a .neu file beside the target and then moves
 * it to the target's place. The cases cover missing folders, a leftover or linked temporary file,
 * failures at each step with their messages, read-only folders as a user without privileges, and
 * that the result keeps the permission bits and group of the file it replaces. Each test works in
 * a fresh Testordner; modus and gruppe read stat fields, and Umask sets the process's umask for
 * the span of a scope.
 */
#include "chatapps/datei_ersetzen.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>

#include "chatapps/json_konfig.hpp"
#include "kindprozess.hpp"
#include "testordner.hpp"

namespace quelm::chatapps {
namespace {

using test::Testordner;
namespace fs = std::filesystem;

class DateiErsetzen : public testing::Test {
protected:
    Testordner ordner;
    // Two folder levels below the fixture folder, none of which exist at first, so the first test
    // checks that they are created.
    fs::path datei = ordner / "a" / "b" / "config.toml";
};

TEST_F(DateiErsetzen, CreatesMissingFoldersAndTheFile) {
    ASSERT_TRUE(datei_ersetzen(datei, "x = 1\n").ok());
    EXPECT_EQ(test::lesen(datei), "x = 1\n");
    // No temporary file is left after a success.
    EXPECT_FALSE(fs::exists(datei.string() + ".neu"));
}

TEST_F(DateiErsetzen, LeftoverTemporaryFileIsOverwrittenAndMoved) {
    test::schreiben(datei, "old");
    // Longer than the new content, so a write that did not truncate would leave a tail behind.
    test::schreiben(datei.string() + ".neu", "a much longer leftover from an earlier try");
    ASSERT_TRUE(datei_ersetzen(datei, "new").ok());
    EXPECT_EQ(test::lesen(datei), "new");
    EXPECT_FALSE(fs::exists(datei.string() + ".neu"));
}

// Each failure names the right path and leaves the target as it was.
TEST_F(DateiErsetzen, FailuresLeaveTheTargetUntouched) {
    struct Fall {
        std::string name;
        fs::path ziel;
        std::function<void()> vorbereiten;
        std::string meldung;
        bool neu_bleibt;
    };
    // The path's first folder is made a regular file, so creating sub fails with ENOTDIR.
    const fs::path blockiert = ordner / "datei" / "sub" / "mcp.json";
    // neu_bleibt: a folder at the temporary path stays; in the other two cases no .neu exists
    // afterwards.
    const Fall faelle[] = {
        {"folder at the temporary path", datei,
         [&] { fs::create_directories(datei.string() + ".neu/x"); },
         datei.string() + ".neu lässt sich nicht schreiben (Is a directory (os error 21)).", true},
        {"file where a folder should be", blockiert,
         [&] { test::schreiben(ordner / "datei", "x"); },
         (ordner / "datei" / "sub").string() +
             " lässt sich nicht anlegen (Not a directory (os error 20)).",
         false},
        {"folder at the target", datei,
         [&] { fs::create_directories(datei / "inhalt"); },
         datei.string() + " lässt sich nicht ersetzen (Is a directory (os error 21)).", false},
    };
    for (const Fall& fall : faelle) {
        // Both roots are cleared so each case starts from an empty fixture folder.
        fs::remove_all(ordner / "a");
        fs::remove_all(ordner / "datei");
        fall.vorbereiten();
        // In the first two cases the target does not exist, and it must still not exist
        // afterwards.
        const auto vorher = test::lesen(fall.ziel);
        const auto ergebnis = datei_ersetzen(fall.ziel, "{}");
        ASSERT_FALSE(ergebnis.ok()) << fall.name;
        EXPECT_EQ(ergebnis.error(), fall.meldung) << fall.name;
        EXPECT_EQ(test::lesen(fall.ziel), vorher) << fall.name;
        EXPECT_EQ(fs::exists(fall.ziel.string() + ".neu"), fall.neu_bleibt) << fall.name;
    }
}

TEST_F(DateiErsetzen, WritersPassTheFailureOnAndKeepTheTarget) {
    test::schreiben(datei, R"({"mcpServers":{"x":1}})");
    fs::create_directories(datei.string() + ".neu");
    // json_eintragen reaches datei_ersetzen and passes its message on unchanged.
    const auto ergebnis = json_eintragen(datei, nlohmann::json{{"url", "http://h/mcp"}});
    ASSERT_FALSE(ergebnis.ok());
    EXPECT_EQ(ergebnis.error(),
              datei.string() + ".neu lässt sich nicht schreiben (Is a directory (os error 21)).");
    EXPECT_EQ(test::lesen(datei), R"({"mcpServers":{"x":1}})");
}

TEST_F(DateiErsetzen, ReadOnlyFolders) {
    // The fixture's folder may be root's alone; the child makes its own.
    QUELM_OHNE_VORRECHTE([] {
        Testordner eigener;
        const fs::path datei = eigener / "a" / "b" / "config.toml";
        test::schreiben(datei, "old");
        // The folder allows only reading and search, so the .neu file cannot be created beside the
        // target.
        fs::permissions(datei.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        auto ergebnis = datei_ersetzen(datei, "new");
        ASSERT_FALSE(ergebnis.ok());
        EXPECT_EQ(ergebnis.error(),
                  datei.string() + ".neu lässt sich nicht schreiben (Permission denied (os error 13)).");
        EXPECT_EQ(test::lesen(datei), "old");

        // A folder missing below the read-only one fails at creation, and the message names that
        // folder.
        const fs::path tiefer = datei.parent_path() / "neu" / "mcp.json";
        ergebnis = datei_ersetzen(tiefer, "new");
        ASSERT_FALSE(ergebnis.ok());
        EXPECT_EQ(ergebnis.error(), tiefer.parent_path().string() +
                                        " lässt sich nicht anlegen (Permission denied (os error 13)).");
    });
}

mode_t modus(const fs::path& pfad) {
    struct stat info {};
    EXPECT_EQ(::stat(pfad.c_str(), &info), 0) << pfad;
    // Only the permission, set-id and sticky bits, without the file type.
    return info.st_mode & 07777;
}

gid_t gruppe(const fs::path& pfad) {
    struct stat info {};
    EXPECT_EQ(::stat(pfad.c_str(), &info), 0) << pfad;
    return info.st_gid;
}

class Umask {
public:
    // Sets the mask and keeps the old one, which the destructor restores.
    explicit Umask(mode_t maske) : alt_(::umask(maske)) {}
    ~Umask() { ::umask(alt_); }

private:
    mode_t alt_;
};

// A file that may hold API keys must not become readable to others.
TEST_F(DateiErsetzen, TheReplacementKeepsThePermissionsOfTheFileItReplaces) {
    // A fresh file under 022 would get 0644; 0664, 0604 and 0400 show the bits are taken from the
    // old file, not from the mask.
    const Umask maske(022);
    for (const mode_t vorher : {0600u, 0640u, 0400u, 0664u, 0604u}) {
        test::schreiben(datei, "old");
        fs::permissions(datei, static_cast<fs::perms>(vorher));
        ASSERT_TRUE(datei_ersetzen(datei, "new").ok());
        EXPECT_EQ(test::lesen(datei), "new");
        EXPECT_EQ(modus(datei), vorher) << std::oct << vorher;
    }
    // Through a link: the bits of the file whose content is replaced.
    const fs::path ziel = ordner / "geheim.json";
    test::schreiben(ziel, "{}");
    fs::permissions(ziel, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(datei);
    // datei becomes a link to a 0600 file; the replacement is a plain file at the link's place
    // with the link target's bits.
    fs::create_symlink(ziel, datei);
    ASSERT_TRUE(datei_ersetzen(datei, "new").ok());
    EXPECT_FALSE(fs::is_symlink(datei));
    EXPECT_EQ(modus(datei), 0600u);
}

TEST_F(DateiErsetzen, ANewFileGetsReadAndWriteForEverybodyLessTheMask) {
    for (const mode_t maske : {022u, 077u, 0u}) {
        const Umask gesetzt(maske);
        fs::remove(datei);
        ASSERT_TRUE(datei_ersetzen(datei, "new").ok());
        // E.g. mask 077 gives 0600, mask 0 gives 0666.
        EXPECT_EQ(modus(datei), 0666u & ~maske) << std::oct << maske;
    }
}

TEST_F(DateiErsetzen, TheReplacementKeepsTheGroup) {
    test::schreiben(datei, "old");
    // Root may give any group; another user keeps the file's own.
    if (test::ist_root()) {
        const auto anderer = test::niemand();
        if (!anderer) GTEST_SKIP() << "running as root, and there is no user nobody for a second group";
        ASSERT_EQ(::chown(datei.c_str(), static_cast<uid_t>(-1), anderer->gid), 0);
    }
    fs::permissions(datei, static_cast<fs::perms>(0640));
    const gid_t vorher = gruppe(datei);
    ASSERT_TRUE(datei_ersetzen(datei, "new").ok());
    EXPECT_EQ(gruppe(datei), vorher);
    EXPECT_EQ(modus(datei), 0640u);
}

// The temporary file holds the content only with the final bits: a write
// that fails half-way leaves it behind, and it is no wider than the target.
TEST_F(DateiErsetzen, TheTemporaryFileIsNeverWiderThanTheTarget) {
    test::schreiben(datei, "old");
    fs::permissions(datei, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path neu = datei.string() + ".neu";
    test::im_kindprozess(std::nullopt, [&] {
        // With no mask a fresh file would be 0666, so the 0600 checked below shows the temporary
        // file got the target's bits.
        const Umask maske(0);
        ::signal(SIGXFSZ, SIG_IGN);
        // A 4-byte file size limit makes the write of the .neu file fail with EFBIG; SIGXFSZ is
        // ignored so the child gets the error instead of being killed.
        const rlimit grenze{4, 4};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &grenze), 0);
        const auto ergebnis = datei_ersetzen(datei, "a longer content than four bytes");
        ASSERT_FALSE(ergebnis.ok());
        EXPECT_EQ(ergebnis.error(), neu.string() + " lässt sich nicht schreiben (File too large (os error 27)).");
    });
    // The first four bytes were written before the limit; the .neu file stays behind at 0600 and
    // the target keeps its content.
    EXPECT_EQ(test::lesen(neu), "a lo");
    EXPECT_EQ(modus(neu), 0600u);
    EXPECT_EQ(test::lesen(datei), "old");
}

// A dotfile manager may link whole folders: a link at the temporary path
// is removed, never written through.
TEST_F(DateiErsetzen, ALinkAtTheTemporaryPathIsNotFollowed) {
    const fs::path fremd = ordner / "fremd.txt";
    const fs::path nirgends = ordner / "nirgends.txt";
    const fs::path neu = datei.string() + ".neu";
    // Once with a link to an existing file and once with a dangling link.
    for (const fs::path& ziel : {fremd, nirgends}) {
        test::schreiben(datei, "old");
        test::schreiben(fremd, "unrelated");
        fs::remove(neu);
        fs::create_symlink(ziel, neu);
        ASSERT_TRUE(datei_ersetzen(datei, "new").ok()) << ziel;
        EXPECT_EQ(test::lesen(datei), "new");
        EXPECT_FALSE(fs::is_symlink(datei));
        // symlink_status checks the link itself, not what it points to.
        EXPECT_FALSE(fs::exists(fs::symlink_status(neu)));
        EXPECT_EQ(test::lesen(fremd), "unrelated");
        EXPECT_FALSE(fs::exists(nirgends));
    }
}

}  // namespace
}  // namespace quelm::chatapps
