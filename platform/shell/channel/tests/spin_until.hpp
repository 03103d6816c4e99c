// Runs the default main context until a condition holds.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace shell::channel::test {

// A bound against a hang, not a time limit: under ThreadSanitizer moving
// frames of 16 MiB takes many seconds.
inline bool spin_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

}  // namespace shell::channel::test
