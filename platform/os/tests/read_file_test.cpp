/*
 * Tests read_regular_file. Empty, small and larger files come back whole, with the padding asked
 * for zeroed behind them, and a symlink is followed. A missing path, a directory, a named pipe and
 * a device each fail with the expected number, the missing() flag and a description.
 */
#include "os/read_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "scratch_dir.hpp"

namespace os {
namespace {

class ReadRegularFile : public testing::Test {
protected:
    test::ScratchDir dir;
};

TEST_F(ReadRegularFile, TheWholeFileWithZeroedPaddingBehind) {
    // Size 0 checks an empty file, where the first grow must still leave room for the padding.
    // Padding 0 checks that nothing past the content is needed.
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{300000}}) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
        test::write_file(dir / "file", content);
        for (const std::size_t padding : {std::size_t{0}, std::size_t{64}}) {
            const auto bytes = read_regular_file(dir / "file", padding);
            ASSERT_TRUE(bytes.ok()) << bytes.error().describe();
            EXPECT_EQ(bytes->text(), content);
            // This bound shows that the padding lies inside the buffer, so reading behind text()
            // below stays within it.
            ASSERT_GE(bytes->capacity(), size + padding);
            const char* behind = bytes->text().data() + size;
            EXPECT_EQ(std::string(behind, padding), std::string(padding, '\0'));
        }
    }
}

TEST_F(ReadRegularFile, ThroughALink) {
    test::write_file(dir / "target", "linked");
    std::filesystem::create_symlink(dir / "target", dir / "link");
    const auto bytes = read_regular_file(dir / "link");
    ASSERT_TRUE(bytes.ok()) << bytes.error().describe();
    EXPECT_EQ(bytes->text(), "linked");
}

TEST_F(ReadRegularFile, AnythingElseIsAnError) {
    // The FIFO has no writer. A blocking open would wait for one, so this case also checks that
    // the open returns.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::filesystem::path path;
        int number;
        bool missing;
        std::string description;
    };
    const Case cases[] = {
        {dir / "missing", ENOENT, true, "No such file or directory (os error 2)"},
        {dir / "folder", EISDIR, false, "Is a directory (os error 21)"},
        {dir / "pipe", 0, false, "not a regular file"},  // without blocking on the open
        {"/dev/zero", 0, false, "not a regular file"},
    };
    for (const Case& c : cases) {
        const auto bytes = read_regular_file(c.path);
        ASSERT_FALSE(bytes.ok()) << c.path;
        EXPECT_EQ(bytes.error().number, c.number) << c.path;
        EXPECT_EQ(bytes.error().missing(), c.missing) << c.path;
        EXPECT_EQ(bytes.error().describe(), c.description) << c.path;
    }
}

}  // namespace
}  // namespace os
