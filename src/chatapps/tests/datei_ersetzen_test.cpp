#include "chatapps/datei_ersetzen.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "chatapps/json_konfig.hpp"
#include "testordner.hpp"

namespace quelm::chatapps {
namespace {

using test::Testordner;
namespace fs = std::filesystem;

class DateiErsetzen : public testing::Test {
protected:
    Testordner ordner;
    fs::path datei = ordner / "a" / "b" / "config.toml";
};

TEST_F(DateiErsetzen, CreatesMissingFoldersAndTheFile) {
    ASSERT_TRUE(datei_ersetzen(datei, "x = 1\n").ok());
    EXPECT_EQ(test::lesen(datei), "x = 1\n");
    EXPECT_FALSE(fs::exists(datei.string() + ".neu"));
}

TEST_F(DateiErsetzen, LeftoverTemporaryFileIsOverwrittenAndMoved) {
    test::schreiben(datei, "old");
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
    const fs::path blockiert = ordner / "datei" / "sub" / "mcp.json";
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
        fs::remove_all(ordner / "a");
        fs::remove_all(ordner / "datei");
        fall.vorbereiten();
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
    const auto ergebnis = json_eintragen(datei, nlohmann::json{{"url", "http://h/mcp"}});
    ASSERT_FALSE(ergebnis.ok());
    EXPECT_EQ(ergebnis.error(),
              datei.string() + ".neu lässt sich nicht schreiben (Is a directory (os error 21)).");
    EXPECT_EQ(test::lesen(datei), R"({"mcpServers":{"x":1}})");
}

TEST_F(DateiErsetzen, ReadOnlyFolders) {
    if (test::ist_root()) GTEST_SKIP() << "permission bits do not stop root";
    test::schreiben(datei, "old");
    fs::permissions(datei.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    auto ergebnis = datei_ersetzen(datei, "new");
    ASSERT_FALSE(ergebnis.ok());
    EXPECT_EQ(ergebnis.error(), datei.string() +
                                    ".neu lässt sich nicht schreiben (Permission denied (os error 13)).");
    EXPECT_EQ(test::lesen(datei), "old");

    const fs::path tiefer = datei.parent_path() / "neu" / "mcp.json";
    ergebnis = datei_ersetzen(tiefer, "new");
    ASSERT_FALSE(ergebnis.ok());
    EXPECT_EQ(ergebnis.error(), tiefer.parent_path().string() +
                                    " lässt sich nicht anlegen (Permission denied (os error 13)).");
}

}  // namespace
}  // namespace quelm::chatapps
