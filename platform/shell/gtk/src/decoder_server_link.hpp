// The program's side of the picture decoder server (quelm-image-decoder):
// started with the first picture and kept, started again when it has
// died. Each picture gets a process forked by the server, with which this
// side exchanges the picture's bytes and pixels under the picture's
// deadline, output bound and stop token; at any of them it ends that
// process through its pidfd. Used from several threads at once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>

#include "os/child_exchange.hpp"
#include "os/child_run.hpp"
#include "os/unique_fd.hpp"
#include "result/result.hpp"

namespace shell::gtk {

namespace decoder_wire {
struct Request;
}

struct PictureRun {
    os::FilterExit ended;  // its output is the pixels
    std::string answer;    // the answer line; empty when none came
};

class DecoderServerLink {
public:
    // `server` is the server program with its arguments and environment;
    // it is given one more, a fresh folder in the temporary folder that
    // its environment names, which is removed again once it has ended.
    explicit DecoderServerLink(os::Command server);
    // The server ends with its control socket, and the pictures it decodes
    // with it.
    ~DecoderServerLink();
    DecoderServerLink(const DecoderServerLink&) = delete;
    DecoderServerLink& operator=(const DecoderServerLink&) = delete;

    // An errno when the server cannot be started or fails the picture
    // (EIO when it went away while the picture's process ran).
    result::Result<PictureRun, int> decode(std::span<const std::uint8_t> encoded, std::uint64_t max_pixels,
                                           os::FilterBounds bounds, std::stop_token stop);

private:
    // ECONNRESET when the server went away before the picture's process started.
    result::Result<PictureRun, int> decode_once(std::span<const std::uint8_t> encoded, std::uint64_t max_pixels,
                                                os::FilterBounds bounds, std::stop_token stop);
    result::Status<int> hand_over(const decoder_wire::Request& request, std::span<const int> descriptors);
    result::Status<int> start_server();
    void forget_server();
    void end_stuck_server();

    os::Command server_;
    std::mutex mutex_;  // for the three below
    os::UniqueFd control_;
    pid_t pid_ = 0;
    std::filesystem::path folder_;
};

}  // namespace shell::gtk
