// The user's folders on Linux, after the XDG base-directory and user-dirs
// conventions:
//   home        $HOME if it is an absolute path, else the passwd entry
//   config      $XDG_CONFIG_HOME if absolute, else <home>/.config
//   downloads   XDG_DOWNLOAD_DIR of <config>/user-dirs.dirs ("$HOME/..."
//               or an absolute path), else <home>/Downloads
//   app config  <config>/<identifier>
// Everything is resolved once, when the resolver is made; nothing is
// tested for existence. A folder that cannot be derived is none.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/path_resolver.hpp"

namespace shell {

class XdgPathResolver final : public PathResolver {
public:
    // Where the resolver looks things up; replaced in tests.
    struct Sources {
        std::function<std::optional<std::string>(std::string_view name)> environment;
        std::function<std::optional<std::filesystem::path>()> passwd_home;
    };

    // The process environment and the passwd entry of the real user id.
    static Sources process_sources();

    XdgPathResolver(std::string identifier, const Sources& sources);

    std::optional<std::filesystem::path> home_dir() const override { return home_; }
    std::optional<std::filesystem::path> download_dir() const override { return downloads_; }
    std::optional<std::filesystem::path> config_dir() const override { return config_; }
    std::optional<std::filesystem::path> app_config_dir() const override { return app_config_; }

private:
    std::optional<std::filesystem::path> home_;
    std::optional<std::filesystem::path> config_;
    std::optional<std::filesystem::path> downloads_;
    std::optional<std::filesystem::path> app_config_;
};

// The value of XDG_DOWNLOAD_DIR in the text of a user-dirs.dirs file, with
// "$HOME" expanded; none when the file does not set it usably.
std::optional<std::filesystem::path> parse_user_dirs_download(std::string_view file_text,
                                                              const std::filesystem::path& home);

}  // namespace shell
