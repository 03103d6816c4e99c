// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace os::test {

class ScratchDir {
public:
    // mkdtemp fills in the six X's in place and creates the folder for the owner only. An empty
    // TMPDIR is treated like an unset one.
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quelm-os-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Errors are ignored because a destructor must not throw. remove_all also deletes everything
    // inside the folder.
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Not copyable, because each copy's destructor would remove the same folder.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // The check comes after the write, so a failed open and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline void write_script(const std::filesystem::path& path, std::string_view script) {
    write_file(path, script);
    // owner_all replaces all permission bits, leaving read, write and execute for the owner only,
    // so the script can be run.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace os::test
