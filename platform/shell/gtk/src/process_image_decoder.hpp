// Decodes the pictures that pages hand the bridge in processes of their
// own, each picture in one (quelm-image-decoder, gdk-pixbuf under resource
// limits). A thread could be neither stopped nor bounded in memory: a
// process can be ended at its deadline, whatever its decoder is doing, and
// the system takes back all of its memory. The processes are forked by a
// decoder server that is started with the first picture and kept, so that
// a picture costs a fork rather than a program start. Needs no display.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "shell/bridge/image_group.hpp"

namespace shell::gtk {

class DecoderServerLink;
struct PictureRun;

struct DecoderBounds {
    std::uint64_t memory_mib = 512;   // address space of a picture's process
    std::chrono::seconds time{5};     // wall-clock time, and as much processor time
};

class ProcessImageDecoder final : public ImageDecoder {
public:
    // `program` is the decoder program, run with this process's environment
    // as it is now.
    explicit ProcessImageDecoder(std::filesystem::path program, DecoderBounds bounds = {});
    // Gives up the pictures being decoded; the server ends with them.
    ~ProcessImageDecoder() override;

    result::Result<RgbaImage, std::string> decode(std::span<const std::uint8_t> encoded, std::uint64_t max_pixels,
                                                  std::stop_token stop) const override;
    // The same decode, as the decoder's process ended and what it said.
    result::Result<PictureRun, std::string> run(std::span<const std::uint8_t> encoded, std::uint64_t max_pixels,
                                                std::stop_token stop) const;

private:
    std::filesystem::path program_;
    DecoderBounds bounds_;
    std::unique_ptr<DecoderServerLink> server_;
};

// Where the decoder program is: a fixed place beside the running program
// (../lib/quelm/quelm-image-decoder), in the build tree as installed.
std::filesystem::path image_decoder_program();

}  // namespace shell::gtk
