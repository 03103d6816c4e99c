// What every export-folder test needs: a temporary home with the folders
// the resolver names, an application on them, and standard error caught.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/test_app.hpp"

namespace quelm::exportordner::test {

namespace fs = std::filesystem;

// Sends everything written to fd 2 into a file while it lives.
class StderrMitschnitt {
public:
    // fd 2 is duplicated into alt_ before it is redirected, so the destructor can put the original
    // stream back. The capture file is truncated and created with mode 0600, so each capture
    // starts empty.
    explicit StderrMitschnitt(fs::path datei) : datei_(std::move(datei)) {
        alt_ = ::dup(STDERR_FILENO);
        const int fd = ::open(datei_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // Restores fd 2 from the saved duplicate. neu resets the old capture before making a new one,
    // so captures never nest.
    ~StderrMitschnitt() {
        ::dup2(alt_, STDERR_FILENO);
        ::close(alt_);
    }
    // Rereads the whole file on each call, so the text holds everything written to fd 2 since
    // construction.
    std::string text() const {
        std::ifstream ein(datei_, std::ios::binary);
        std::ostringstream inhalt;
        inhalt << ein.rdbuf();
        return inhalt.str();
    }

private:
    fs::path datei_;
    int alt_;
};

inline std::string lesen(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    std::ostringstream inhalt;
    inhalt << ein.rdbuf();
    return inhalt.str();
}

// Missing parent folders are created first, so a test can write into a folder that neu only names,
// such as downloads_.
inline void schreiben(const fs::path& datei, std::string_view inhalt) {
    fs::create_directories(datei.parent_path());
    std::ofstream(datei, std::ios::binary) << inhalt;
}

// The names in a folder, sorted.
inline std::vector<std::string> dateien(const fs::path& ordner) {
    std::vector<std::string> namen;
    // directory_iterator gives no fixed order, hence the sort, so results compare equal to sorted
    // expected vectors.
    for (const auto& eintrag : fs::directory_iterator(ordner)) namen.push_back(eintrag.path().filename().native());
    std::sort(namen.begin(), namen.end());
    return namen;
}

// Each flag decides whether the resolver is given that folder. app_config controls both the
// configuration root and the application's own folder.
struct Ordner {
    bool home = true;
    bool downloads = true;
    bool app_config = true;
};

class Testumgebung : public ::testing::Test {
protected:
    void SetUp() override { neu({}); }
    void TearDown() override {
        // The application goes first and the capture after it, so anything it writes to stderr
        // while shutting down is still captured. The root is removed last.
        app_.reset();
        mitschnitt_.reset();
        fs::remove_all(wurzel_);
    }

    // A fresh root and application with the given folders. The Downloads
    // and configuration folders are named but not created.
    void neu(Ordner ordner) {
        // The previous application and capture are torn down first, so a test may call neu again
        // for a fresh setup, as the loops over file systems do.
        app_.reset();
        mitschnitt_.reset();
        if (!wurzel_.empty()) fs::remove_all(wurzel_);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name joins the process id, suite and test name, so parallel processes and different
        // tests get separate roots. A root left over from an earlier run is removed first.
        wurzel_ = fs::temp_directory_path() /
                  ("exportordner-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(wurzel_);
        home_ = wurzel_ / "heim";
        fs::create_directories(home_);
        downloads_ = home_ / "Downloads";
        // Only named here. merkdatei_pfad builds the memory file's path from it.
        app_config_ = home_ / ".config/ch.morvantel.studio";
        app_.emplace(shell::FixedPathResolver::Folders{
            ordner.home ? std::optional(home_) : std::nullopt,
            ordner.downloads ? std::optional(downloads_) : std::nullopt,
            ordner.app_config ? std::optional(home_ / ".config") : std::nullopt,
            ordner.app_config ? std::optional(app_config_) : std::nullopt,
        });
        mitschnitt_.emplace(wurzel_ / "stderr.txt");
    }

    const shell::AppHandle& app() const { return app_->app; }
    shell::TestApp& test_app() { return *app_; }
    std::string stderr_text() const { return mitschnitt_->text(); }
    fs::path merkdatei_pfad() const { return app_config_ / "export-ordner.txt"; }

    // Folders made here lie under the root, beside heim and not inside it.
    fs::path ordner(const std::string& name) {
        fs::path pfad = wurzel_ / name;
        fs::create_directories(pfad);
        return pfad;
    }

    fs::path wurzel_;
    fs::path home_;
    fs::path downloads_;
    fs::path app_config_;
    std::optional<shell::TestApp> app_;
    std::optional<StderrMitschnitt> mitschnitt_;
};

}  // namespace quelm::exportordner::test
