// Where the user's folders are. Each folder may be unknown on a given
// machine, so every query answers an optional path.
#pragma once

#include <filesystem>
#include <optional>

namespace shell {

class PathResolver {
public:
    virtual ~PathResolver() = default;

    virtual std::optional<std::filesystem::path> home_dir() const = 0;
    virtual std::optional<std::filesystem::path> download_dir() const = 0;
    // The user's configuration folder (XDG_CONFIG_HOME or ~/.config).
    virtual std::optional<std::filesystem::path> config_dir() const = 0;
    // The configuration folder joined with the application's identifier.
    virtual std::optional<std::filesystem::path> app_config_dir() const = 0;
};

// A resolver with explicitly given folders, for tests and embedders.
class FixedPathResolver final : public PathResolver {
public:
    struct Folders {
        std::optional<std::filesystem::path> home;
        std::optional<std::filesystem::path> downloads;
        std::optional<std::filesystem::path> config;
        std::optional<std::filesystem::path> app_config;
    };

    explicit FixedPathResolver(Folders folders) : folders_(std::move(folders)) {}

    std::optional<std::filesystem::path> home_dir() const override { return folders_.home; }
    std::optional<std::filesystem::path> download_dir() const override { return folders_.downloads; }
    std::optional<std::filesystem::path> config_dir() const override { return folders_.config; }
    std::optional<std::filesystem::path> app_config_dir() const override { return folders_.app_config; }

private:
    Folders folders_;
};

}  // namespace shell
