// A machine in a temporary folder: a home folder, the shared applications
// folder and the two fixed command folders, for detection and registering.
#pragma once

#include <gtest/gtest.h>

#include "chatapps/erkennen.hpp"
#include "testordner.hpp"
#include "umgebungsvariable.hpp"

namespace quelm::chatapps::test {

class Welt : public testing::Test {
protected:
    Testordner ordner;
    fs::path home = ordner / "home";
    // Children started by the code under test get this home folder too.
    Umgebungsvariable home_variable{"HOME", home.string()};
    Umgebung umgebung{ordner / "Applications", ordner / "homebrew" / "bin",
                      ordner / "usr-local" / "bin", std::chrono::seconds(20)};
    shell::FixedPathResolver pfade{{home, {}, {}, {}}};
    shell::FixedPathResolver ohne_home{{}};

    void SetUp() override { fs::create_directories(home); }

    void datei(const fs::path& pfad, std::string_view inhalt = "") { schreiben(pfad, inhalt); }
    void befehl(const fs::path& pfad, std::string_view skript = "#!/bin/sh\nexit 0\n") {
        ausfuehrbar(pfad, skript);
    }
    void bundle(const fs::path& ordner_) { fs::create_directories(ordner_); }
};

}  // namespace quelm::chatapps::test
