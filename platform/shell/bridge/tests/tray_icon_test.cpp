/*
 * Checks writable_icon_folder against a scratch tree built fresh for each test. The tree has a
 * root folder "allowed" holding an icons folder and a plain file, a folder outside that root, and
 * two directory links: one leads from inside the root to the outside folder, the other from
 * outside back to icons. Each case passes a path string and the root list, then expects either a
 * canonical folder or an error whose message starts with the given text.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/bridge/tray_icon.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;

class IconFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer rather
        // than a copy.
        std::string pattern = (fs::temp_directory_path() / "tray-icon-folder-XXXXXX").string();
        base_ = fs::path(mkdtemp(pattern.data()));
        fs::create_directories(base_ / "allowed/icons");
        fs::create_directories(base_ / "elsewhere");
        std::ofstream(base_ / "allowed/file.txt") << "x";
        fs::create_directory_symlink(base_ / "elsewhere", base_ / "allowed/way-out");
        fs::create_directory_symlink(base_ / "allowed/icons", base_ / "elsewhere/way-in");
    }
    void TearDown() override { fs::remove_all(base_); }

    fs::path base_;
};

TEST_F(IconFolder, TakesOnlyExistingFoldersInsideTheRoots) {
    const std::vector<fs::path> roots{base_ / "allowed"};
    // The temp directory may itself lie behind a link, so results are compared with canonical
    // paths, not with base_ as written.
    const fs::path icons = fs::canonical(base_ / "allowed/icons");
    struct Case {
        std::string path;
        bool taken;
        std::string message_start;
    };
    // A path is judged by where its links and ".." lead, not by how it is spelled: way-in is
    // taken, while way-out and the ".." path are refused. The ".." case pins only the common
    // message prefix, not the reason.
    const Case cases[] = {
        {(base_ / "allowed/icons").string(), true, ""},
        {(base_ / "allowed").string(), true, ""},
        {(base_ / "allowed/icons/").string(), true, ""},
        {(base_ / "elsewhere/way-in").string(), true, ""},  // a link to an allowed folder
        {(base_ / "allowed/way-out").string(), false, "the icon folder " + (base_ / "allowed/way-out").string() + " lies outside"},
        {(base_ / "allowed/icons/../../elsewhere").string(), false, "the icon folder"},
        {(base_ / "allowedx").string(), false, "the icon folder " + (base_ / "allowedx").string() + " is no existing folder"},
        {(base_ / "allowed/missing").string(), false, "the icon folder " + (base_ / "allowed/missing").string() + " is no existing folder"},
        {(base_ / "allowed/file.txt").string(), false, "the icon folder " + (base_ / "allowed/file.txt").string() + " is no existing folder"},
        {"allowed/icons", false, "the icon folder must be an absolute path"},
        {"", false, "the icon folder must be an absolute path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto folder = writable_icon_folder(c.path, roots);
        // ASSERT ends the loop at the first wrong verdict, so value() or error() is never read
        // from the other state.
        ASSERT_EQ(folder.ok(), c.taken) << (folder.ok() ? folder.value().string() : folder.error().message);
        if (c.taken) {
            EXPECT_TRUE(folder.value() == icons || folder.value() == fs::canonical(base_ / "allowed"));
        } else {
            // Only the prefix is compared; an empty expected prefix would match any message.
            EXPECT_EQ(folder.error().message.substr(0, c.message_start.size()), c.message_start);
        }
    }
}

// With an empty root list even an existing folder inside the tree is refused.
TEST_F(IconFolder, TakesNothingWithoutRoots) {
    auto folder = writable_icon_folder((base_ / "allowed/icons").string(), {});
    ASSERT_FALSE(folder.ok());
}

}  // namespace
}  // namespace shell
