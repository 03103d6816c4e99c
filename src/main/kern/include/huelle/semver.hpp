// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH, an optional
// pre-release part after '-' and optional build metadata after '+'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"

namespace quelm::huelle {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> vorabversion;  // pre-release identifiers
    std::vector<std::string> build;         // build metadata identifiers

    // Fails with an English description of the first fault.
    static result::Result<SemVer, std::string> parse(std::string_view text);
    std::string text() const;

    friend bool operator==(const SemVer&, const SemVer&) = default;
};

}  // namespace quelm::huelle
