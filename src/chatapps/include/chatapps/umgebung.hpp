// The fixed places of the machine that detection and registration look at,
// and the bound on the wait for the `claude` tool. The defaults are the
// real values; tests point the folders at temporary ones.
#pragma once

#include <chrono>
#include <filesystem>

namespace quelm::chatapps {

struct Umgebung {
    // Where application bundles are installed for every user.
    std::filesystem::path programme{"/Applications"};
    // The two command folders searched before those below the home folder,
    // in this order.
    std::filesystem::path homebrew_bin{"/opt/homebrew/bin"};
    std::filesystem::path lokal_bin{"/usr/local/bin"};
    // How long a `claude` run may take before it is ended.
    std::chrono::milliseconds claude_frist{std::chrono::seconds(120)};
};

}  // namespace quelm::chatapps
