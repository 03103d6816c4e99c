// Sets or unsets one environment variable for the life of a test.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quelm::chatapps::test {

// Remembers the variable's previous value when constructed. On destruction it puts that value
// back, or unsets the variable if there was none. Copying is deleted, so the restore happens once.
class Umgebungsvariable {
public:
    Umgebungsvariable(std::string name, std::optional<std::string> wert) : name_(std::move(name)) {
        // The old value is copied before setenv runs, because the pointer getenv returns need not
        // stay valid once the environment changes.
        if (const char* alt = std::getenv(name_.c_str())) alt_ = alt;
        if (wert) {
            ::setenv(name_.c_str(), wert->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~Umgebungsvariable() {
        if (alt_) {
            ::setenv(name_.c_str(), alt_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    Umgebungsvariable(const Umgebungsvariable&) = delete;
    Umgebungsvariable& operator=(const Umgebungsvariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> alt_;
};

}  // namespace quelm::chatapps::test
