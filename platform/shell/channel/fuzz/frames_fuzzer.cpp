// The reader sees whatever a web process writes. Whatever the bytes and
// however they are split, it must not crash, and the frames it returns must
// encode back to exactly the bytes it consumed.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/channel/frames.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the size of the pieces the stream arrives in.
    const std::size_t piece = data[0] % 32 + 1;
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    shell::channel::FrameReader reader;
    std::vector<shell::channel::Frame> frames;
    bool broken = false;
    for (std::size_t at = 0; at < stream.size() && !broken; at += piece) {
        broken = !reader.feed(stream.substr(at, piece), frames);
    }
    std::string again;
    for (const auto& frame : frames) {
        if (!shell::channel::append_frame(again, frame.id, frame.origin, frame.body)) __builtin_trap();
    }
    if (stream.substr(0, again.size()) != again) __builtin_trap();
    return 0;
}
