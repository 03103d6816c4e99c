// Prints how fast the bridge answers page calls with the program's own
// access list (96 commands, five entries each), and how long building the
// context record takes.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "huelle/app_kontext.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/dedicated_main_thread.hpp"
#include "shell/path_resolver.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void measure(shell::Bridge& bridge, const char* what, const std::string& request, const char* origin) {
    constexpr int rounds = 200000;
    std::size_t bytes = 0;
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        bridge.receive(request, {"haupt", "haupt", origin, nullptr}, [&](std::string reply) { bytes += reply.size(); });
    double s = seconds_since(start);
    std::printf("%-48s %10.0f calls/s  %6.2f us/call  (%zu reply bytes)\n", what, rounds / s, 1e6 * s / rounds,
                bytes / rounds);
}

}  // namespace

int main() {
    constexpr int builds = 200;
    auto start = Clock::now();
    for (int i = 0; i < builds; ++i) (void)quelm::huelle::kontext_erzeugen();
    std::printf("%-48s %10.1f us each\n", "kontext_erzeugen", 1e6 * seconds_since(start) / builds);

    auto kontext = quelm::huelle::kontext_erzeugen().value();
    auto app = shell::AppHandle::create({std::make_shared<shell::FixedPathResolver>(
                                             shell::FixedPathResolver::Folders{"/home/u", "/home/u/Downloads", {}, {}}),
                                         std::make_shared<shell::DedicatedMainThread>(), nullptr, nullptr})
                   .value();
    shell::Bridge bridge(shell::BridgeSetup{app, std::move(kontext.zugriff), kontext.konfiguration.frontend,
                                            quelm::huelle::app_info(kontext), nullptr, nullptr, nullptr});

    const std::string local = "https://studio.kalmwerde.ch";
    measure(bridge, "admitted, local: plugin:app|version", R"({"id":1,"cmd":"plugin:app|version","payload":{}})",
            local.c_str());
    measure(bridge, "admitted, remote pattern 4: plugin:app|version",
            R"({"id":1,"cmd":"plugin:app|version","payload":{}})", "http://localhost:8100");
    measure(bridge, "admitted, local: plugin:path|join",
            R"({"id":1,"cmd":"plugin:path|join","payload":{"paths":["a","b/../c","d"]}})", local.c_str());
    measure(bridge, "refused, other site: chatapps_erkennen", R"({"id":1,"cmd":"chatapps_erkennen","payload":{}})",
            "https://elsewhere.example");
    measure(bridge, "refused, dialog: plugin:dialog|open", R"({"id":1,"cmd":"plugin:dialog|open","payload":{}})",
            local.c_str());
    measure(bridge, "malformed request", R"({"id":1,"cmd":)", local.c_str());
    return 0;
}
