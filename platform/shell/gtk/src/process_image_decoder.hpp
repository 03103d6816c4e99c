// Decodes the pictures that pages hand the bridge in a short-lived process
// of their own, quelm-image-decoder (gdk-pixbuf under resource limits), one
// process per picture. A thread could be neither stopped nor bounded in
// memory: a process can be ended at its deadline, whatever its decoder is
// doing, and the system takes back all of its memory. Needs no display.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "os/child_run.hpp"
#include "shell/bridge/image_group.hpp"

namespace shell::gtk {

struct DecoderBounds {
    std::uint64_t memory_mib = 512;   // address space of the decoder process
    std::chrono::seconds time{5};     // wall-clock time, and as much processor time
};

class ProcessImageDecoder final : public ImageDecoder {
public:
    // `program` is the decoder program, run with this process's environment
    // as it is now.
    explicit ProcessImageDecoder(std::filesystem::path program, DecoderBounds bounds = {});

    result::Result<RgbaImage, std::string> decode(std::span<const std::uint8_t> encoded, std::uint64_t max_pixels,
                                                  std::stop_token stop) const override;

private:
    os::Command command_;
    DecoderBounds bounds_;
};

// Where the decoder program is: a fixed place beside the running program
// (../lib/quelm/quelm-image-decoder), in the build tree as installed.
std::filesystem::path image_decoder_program();

}  // namespace shell::gtk
