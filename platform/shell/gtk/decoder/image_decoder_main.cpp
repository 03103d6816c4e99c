// quelm-image-decoder: decodes the pictures that pages hand the program,
// each in a process of its own under resource limits, so that a decoder
// which runs away (a huge picture, an endless SVG filter, an animation of
// countless frames) is ended and its memory given back while the program
// goes on. It is a server that the program starts once and keeps
// (picture_server.hpp); each picture's process is forked from it.
//
//   quelm-image-decoder <memory MiB> <CPU seconds> <folder>
//
// Standard input is the control socket (decoder_wire.hpp); the pictures'
// temporary folders go into <folder>, an empty one that the server removes
// when it ends (and the program, should the server be killed). Exits 0
// when the control socket ends, 2 on wrong arguments.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <string_view>

#include "picture_server.hpp"

namespace {

bool parse(std::string_view text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

}  // namespace

int main(int argc, char** argv) {
    shell::gtk::ServerBounds bounds;
    if (argc != 4 || !parse(argv[1], bounds.memory_mib) || !parse(argv[2], bounds.cpu_seconds) || !*argv[3])
        return 2;
    // Nothing else the program had open is this process's business.
    close_range(3, ~0u, 0);
    return shell::gtk::serve_pictures(STDIN_FILENO, bounds, argv[3]);
}
