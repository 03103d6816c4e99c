// Prints how fast the bridge answers page calls with the program's own
// access list (96 commands, five entries each), and how long building the
// context record takes; and that a large refused request costs no more
// than a small one.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "huelle/app_kontext.hpp"
#include "program_bridge.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void measure(shell::Bridge& bridge, const char* what, const std::string& request, const char* origin,
             int rounds = 200000) {
    auto page = std::make_shared<bench::ProductionPage>();
    std::size_t bytes = 0;
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        bridge.receive(request, {"haupt", "haupt", origin, page, std::nullopt}, [&](std::string reply) { bytes += reply.size(); });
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

    bench::ProgramBridge program;
    shell::Bridge& bridge = program.bridge;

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

    // A refused call costs its head, whatever its size; an admitted one is
    // parsed whole.
    const std::string large = R"({"id":1,"cmd":"chatapps_erkennen","payload":{"x":")" + std::string(15u << 20, 'x') + "\"}}";
    measure(bridge, "refused, other site: 15 MiB chatapps_erkennen", large, "https://elsewhere.example", 2000);
    const std::string large_admitted =
        R"({"id":1,"cmd":"plugin:app|version","payload":{"x":")" + std::string(15u << 20, 'x') + "\"}}";
    measure(bridge, "admitted, local: 15 MiB plugin:app|version", large_admitted, local.c_str(), 20);
    return 0;
}
