// A fresh temporary folder per test, removed afterwards, and small file
// helpers. Tests never look at the real home folder.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelm::chatapps::test {

namespace fs = std::filesystem;

// Owns one folder made by mkdtemp under TMPDIR, or under /tmp when TMPDIR is unset or empty, and
// deletes it with all its contents on destruction. Copying is deleted, so only one object owns and
// removes the folder.
class Testordner {
public:
    Testordner() {
        const char* tmp = std::getenv("TMPDIR");
        std::string vorlage = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/quelm-chatapps-XXXXXX";
        // mkdtemp fills in the six X characters in place, which is why it gets the string's own
        // buffer. If it fails, the constructor throws and no folder is owned.
        if (::mkdtemp(vorlage.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        pfad_ = vorlage;
    }
    ~Testordner() {
        std::error_code fehler;
        // Read-only folders made by a test must not block the clean-up.
        for (auto it = fs::recursive_directory_iterator(pfad_, fehler);
             !fehler && it != fs::recursive_directory_iterator(); it.increment(fehler)) {
            // Gives the owner full rights on each subfolder first, because remove_all cannot
            // delete entries inside a folder that lacks write or search rights. Symlinks are
            // skipped because fs::permissions follows them and would change their targets.
            if (it->is_directory(fehler) && !it->is_symlink(fehler)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, fehler);
            }
        }
        // Every error goes into `fehler` and is ignored, so the destructor never throws.
        fs::remove_all(pfad_, fehler);
    }
    Testordner(const Testordner&) = delete;
    Testordner& operator=(const Testordner&) = delete;

    const fs::path& pfad() const { return pfad_; }
    fs::path operator/(const fs::path& relativ) const { return pfad_ / relativ; }

private:
    fs::path pfad_;
};

// Creates any missing parent folders and truncates an existing file. Throws when the stream has
// failed after the write.
inline void schreiben(const fs::path& pfad, std::string_view inhalt) {
    fs::create_directories(pfad.parent_path());
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    if (!aus) throw std::runtime_error("cannot write " + pfad.string());
}

// Returns the file's bytes unchanged, or nullopt when the file cannot be opened.
inline std::optional<std::string> lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) return std::nullopt;
    std::ostringstream text;
    text << ein.rdbuf();
    return text.str();
}

inline void ausfuehrbar(const fs::path& pfad, std::string_view skript) {
    schreiben(pfad, skript);
    // Replaces the mode with exactly rwxr--r--, whatever mode the write left.
    fs::permissions(pfad, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

inline bool ist_root() { return ::geteuid() == 0; }

}  // namespace quelm::chatapps::test
