// Prints what the path commands cost on long paths: a call through the
// bridge with the program's own access list (a path at the bound of 4095
// bytes, and 64 KiB and 15 MiB ones, which are refused), and the text
// operations themselves on 64 KiB and 15 MiB, which show that their time
// and memory grow with the length and no faster.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "program_bridge.hpp"
#include "shell/bridge/path_text.hpp"

namespace {

// Heap bytes in use and the most in use since the last reset.
std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

void note_allocation(void* block) {
    const std::size_t now = in_use += malloc_usable_size(block);
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    note_allocation(block);
    return block;
}
void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    in_use -= malloc_usable_size(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

using Clock = std::chrono::steady_clock;

// Runs `work` `rounds` times; prints the time of one and the most heap it
// held beyond what was in use before.
template <class F>
void measure(const char* what, std::size_t bytes, int rounds, F work) {
    const std::size_t before = in_use.load();
    peak = before;
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) work();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / rounds;
    const double extra = static_cast<double>(peak.load() - before);
    std::printf("%-44s %9zu bytes  %10.1f us  %8.2f ns/byte  %10.0f heap bytes (%5.2f per byte)\n", what, bytes,
                1e6 * seconds, 1e9 * seconds / static_cast<double>(bytes), extra, extra / static_cast<double>(bytes));
}

// "seg/seg/../seg/./…": names, dots and ".." in turn, `bytes` long.
std::string long_path(std::size_t bytes) {
    std::string path = "/";
    const char* pieces[] = {"ordner/", "datei.txt/", "../", "./", "x/"};
    for (std::size_t i = 0; path.size() < bytes; ++i) path += pieces[i % 5];
    path.resize(bytes);
    return path;
}

}  // namespace

int main() {
    bench::ProgramBridge program;
    shell::Bridge& bridge = program.bridge;
    auto page = std::make_shared<bench::ProductionPage>();

    std::printf("through the bridge (request parsing included):\n");
    for (std::size_t bytes : {std::size_t{4095}, std::size_t{64} << 10, std::size_t{15} << 20}) {
        const std::string path = long_path(bytes);
        for (const char* command : {"normalize", "extname", "is_absolute"}) {
            const std::string request = std::string(R"({"id":1,"cmd":"plugin:path|)") + command +
                                        R"(","payload":{"path":")" + path + "\"}}";
            bool refused = false;
            const std::string what = std::string(command) + (bytes > 4095 ? " (refused)" : "");
            measure(what.c_str(), bytes, bytes > (1u << 20) ? 5 : 200, [&] {
                bridge.receive(request, {"haupt", "haupt", "https://studio.kalmwerde.ch", page, std::nullopt},
                               [&](std::string reply) { refused = reply.find("PATH_MAX") != std::string::npos; });
            });
            if (refused != (bytes > 4095)) std::printf("  unexpected answer\n");
        }
    }

    std::printf("the text operations alone:\n");
    for (std::size_t bytes : {std::size_t{64} << 10, std::size_t{15} << 20}) {
        const std::string path = long_path(bytes);
        const int rounds = bytes > (1u << 20) ? 5 : 200;
        std::size_t sink = 0;
        measure("path_text::normalize", bytes, rounds, [&] { sink += shell::path_text::normalize(path).size(); });
        measure("path_text::extension", bytes, rounds, [&] { sink += shell::path_text::extension(path).has_value(); });
        measure("path_text::is_absolute", bytes, rounds, [&] { sink += shell::path_text::is_absolute(path); });
        if (sink == 0) std::printf("  nothing computed\n");
    }
    return 0;
}
