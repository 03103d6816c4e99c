/*
 * Checks how XdgPathResolver finds the home, config, download and per-application config folders
 * from an environment lookup and a passwd home. It also checks how parse_user_dirs_download reads
 * the download entry of a user-dirs file. The fixture gives each test its own scratch folder under
 * the system temp folder. It builds the resolver's sources from a fixed map, so no test reads the
 * real environment.
 */
#include <cstdlib>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "shell/xdg_path_resolver.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;

class XdgPathResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep the folder apart from other runs and other tests;
        // anything left over from an earlier run is removed first.
        root_ = fs::temp_directory_path() / ("xdg-test-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    XdgPathResolver::Sources sources(std::map<std::string, std::string> env,
                                     std::optional<fs::path> passwd = std::nullopt) {
        // The map is copied into the lookup so it outlives this call. A name missing from the map
        // reads as unset, unlike one set to "", and the passwd home stays fixed for the resolver's
        // whole life.
        return {[env](std::string_view name) -> std::optional<std::string> {
                    auto it = env.find(std::string(name));
                    if (it == env.end()) return std::nullopt;
                    return it->second;
                },
                [passwd] { return passwd; }};
    }

    void write(const fs::path& file, std::string_view text) {
        fs::create_directories(file.parent_path());
        // Binary mode writes the text byte for byte.
        std::ofstream(file, std::ios::binary) << text;
    }

    fs::path root_;
};

TEST_F(XdgPathResolverTest, FollowsTheEnvironment) {
    const fs::path home = root_ / "heim";
    const fs::path passwd = root_ / "passwd-heim";
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::optional<fs::path> passwd;
        std::optional<fs::path> home, config, downloads, app_config;
    };
    // An absolute HOME wins over the passwd home. Config defaults to HOME/.config, downloads
    // default to HOME/Downloads when there is no user-dirs file, and the application folder is the
    // config folder plus "ch.test". An absolute XDG_CONFIG_HOME is used even without any home. A
    // relative XDG_CONFIG_HOME is ignored, and a relative or empty HOME falls back to passwd.
    const Case cases[] = {
        {"HOME only", {{"HOME", home}}, passwd, home, home / ".config", home / "Downloads",
         home / ".config/ch.test"},
        {"XDG_CONFIG_HOME", {{"HOME", home}, {"XDG_CONFIG_HOME", root_ / "konf"}}, passwd, home, root_ / "konf",
         home / "Downloads", root_ / "konf/ch.test"},
        {"relative XDG_CONFIG_HOME is ignored", {{"HOME", home}, {"XDG_CONFIG_HOME", "konf"}}, passwd, home,
         home / ".config", home / "Downloads", home / ".config/ch.test"},
        {"empty HOME falls back to passwd", {{"HOME", ""}}, passwd, passwd, passwd / ".config",
         passwd / "Downloads", passwd / ".config/ch.test"},
        {"relative HOME falls back to passwd", {{"HOME", "heim"}}, passwd, passwd, passwd / ".config",
         passwd / "Downloads", passwd / ".config/ch.test"},
        {"no home at all", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"no home but a config folder", {{"XDG_CONFIG_HOME", root_ / "konf"}}, std::nullopt, std::nullopt,
         root_ / "konf", std::nullopt, root_ / "konf/ch.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XdgPathResolver resolver("ch.test", sources(c.env, c.passwd));
        EXPECT_EQ(resolver.home_dir(), c.home);
        EXPECT_EQ(resolver.config_dir(), c.config);
        EXPECT_EQ(resolver.download_dir(), c.downloads);
        EXPECT_EQ(resolver.app_config_dir(), c.app_config);
    }
}

TEST_F(XdgPathResolverTest, TakesTheDownloadFolderFromUserDirs) {
    const fs::path home = root_ / "heim";
    // The file sits in the config folder derived from HOME, and $HOME in its values stands for
    // that home.
    write(home / ".config/user-dirs.dirs",
          "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
          "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n");
    XdgPathResolver resolver("ch.test", sources({{"HOME", home}}));
    EXPECT_EQ(resolver.download_dir(), home / "Herunterladen");
}

TEST(UserDirs, ParsesTheDownloadEntry) {
    const fs::path home = "/home/u";
    struct Case {
        const char* text;
        std::optional<fs::path> expected;
    };
    // Spaces around the sign and a trailing newline are allowed, and trailing slashes are dropped.
    // $HOME alone or with a slash is the home itself, an escaped quote is kept, and of two entries
    // the last wins. Commented, relative, unquoted, unclosed, misnamed or $HOMEX entries yield
    // nothing.
    const Case cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", "/home/u/Downloads"},
        {"  XDG_DOWNLOAD_DIR = \"$HOME/Mit Leer\"\n", "/home/u/Mit Leer"},
        {"XDG_DOWNLOAD_DIR=\"/daten/dl/\"", "/daten/dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"", "/home/u"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/u"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\"", "/home/u/a\"b"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/erst\"\nXDG_DOWNLOAD_DIR=\"$HOME/zweit\"", "/home/u/zweit"},
        {"#XDG_DOWNLOAD_DIR=\"$HOME/aus\"", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"relativ\"", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/a\"", std::nullopt},
        {"XDG_DOWNLOAD_DIR=$HOME/ohne", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/offen", std::nullopt},
        {"XDG_DOWNLOAD_DIRS=\"$HOME/x\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_user_dirs_download(c.text, home), c.expected);
    }
    // Without a home, even a $HOME entry cannot be resolved.
    EXPECT_EQ(parse_user_dirs_download("XDG_DOWNLOAD_DIR=\"$HOME/x\"", fs::path()), std::nullopt);
}

}  // namespace
}  // namespace shell
