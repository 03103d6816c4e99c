/*
 * Decodes pictures through a long-lived decoder server that runs each picture in a child process,
 * bounded in memory, time and output size, and turns how that child ended into either an RGBA
 * image or a message. decode rejects empty input, then calls run, which hands the bytes to the
 * server link. The exit facts are checked in a fixed order: timeout, stop, output size, signal,
 * exit status. Only then does read_answer parse the child's answer. The server gets the memory and
 * time bounds as its arguments.
 */
#include "process_image_decoder.hpp"

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "decoder_server_link.hpp"
#include "decoder_wire.hpp"

namespace shell::gtk {
namespace {

std::string took_too_long(const DecoderBounds& bounds) {
    return "decoding the picture took longer than " + std::to_string(bounds.time.count()) + " s.";
}

std::string needed_too_much(const DecoderBounds& bounds) {
    return "decoding the picture needed more than " + std::to_string(bounds.memory_mib) + " MiB.";
}

// What a signal that ended the decoder says about the picture.
std::string ended_by(int signal, const DecoderBounds& bounds) {
    const std::string number = "signal " + std::to_string(signal);
    // The signals that the bounds make likely map to messages about time, file size or memory; any
    // other is named by number and, where the C library knows it, by its description.
    switch (signal) {
        // The processor-time bound ends it with SIGXCPU, or SIGKILL a second later.
        case SIGXCPU:
        case SIGKILL:
            return took_too_long(bounds);
        case SIGXFSZ:
            return "the picture decoder wrote a file larger than the picture itself and was ended (" + number + ").";
        // An allocation that fails under the memory bound aborts a decoder
        // written without a way to report it.
        case SIGABRT:
            return "the picture decoder aborted (" + number + "), as one that needs more than " +
                   std::to_string(bounds.memory_mib) + " MiB does.";
        default: {
            const char* name = ::sigdescr_np(signal);
            return "the picture decoder crashed (" + number + (name ? std::string(", ") + name : "") + ").";
        }
    }
}

result::Result<RgbaImage, std::string> read_answer(PictureRun run, std::uint64_t max_pixels,
                                                   const DecoderBounds& bounds) {
    using decoder_wire::Answer;
    const Answer answer = decoder_wire::read_answer(run.answer);
    const std::uint64_t width = answer.width, height = answer.height;
    switch (answer.kind) {
        case Answer::Kind::unreadable:
            return result::err(std::string(answer.text));
        case Answer::Kind::out_of_memory:
            return result::err(needed_too_much(bounds));
        case Answer::Kind::too_many_pixels:
            return result::err("the picture has " + std::to_string(width) + " × " + std::to_string(height) +
                               " pixels; at most " + std::to_string(max_pixels) + " are allowed.");
        case Answer::Kind::picture:
        case Answer::Kind::malformed:
            break;
    }
    std::vector<std::uint8_t>& pixels = run.ended.output;
    // Each side is compared with the limit on its own before the product, and the pixel bytes must
    // be exactly four per pixel: a 100 × 50 picture needs 20,000 bytes. A malformed answer, or any
    // mismatch, ends here.
    if (answer.kind != Answer::Kind::picture || width == 0 || height == 0 || width > max_pixels ||
        height > max_pixels || width * height > max_pixels || pixels.size() != width * height * 4)
        return result::err(std::string("the picture decoder gave no answer that can be read."));
    // The pixel buffer is moved out of the run into the image rather than copied.
    return RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(pixels)};
}

// The server's heap in large pages, where the system gives them: a large
// picture's pixels then cost a page fault per 2 MiB rather than per 4 KiB
// in the process that decodes it. It makes the server's one start slower,
// not a picture.
os::Command server_command(const std::filesystem::path& program, const DecoderBounds& bounds) {
    // The bounds go to the server as decimal arguments: "512" and "5" with the default bounds.
    os::Command command =
        os::command_with_own_environment(program, {std::to_string(bounds.memory_mib), std::to_string(bounds.time.count())});
    // A value already set in the environment is kept rather than replaced.
    if (!std::getenv("GLIBC_TUNABLES")) os::set_variable(command, "GLIBC_TUNABLES", "glibc.malloc.hugetlb=1");
    return command;
}

}  // namespace

ProcessImageDecoder::ProcessImageDecoder(std::filesystem::path program, DecoderBounds bounds)
    : program_(std::move(program)),
      bounds_(bounds),
      server_(std::make_unique<DecoderServerLink>(server_command(program_, bounds))) {}

// Defined here, where DecoderServerLink is a complete type, as the unique_ptr's deleter needs.
ProcessImageDecoder::~ProcessImageDecoder() = default;

result::Result<PictureRun, std::string> ProcessImageDecoder::run(std::span<const std::uint8_t> encoded,
                                                                 std::uint64_t max_pixels,
                                                                 std::stop_token stop) const {
    // Output is capped at four bytes per allowed pixel, 4,000,000 bytes for a limit of 1,000,000
    // pixels, so a longer answer ends as output_too_long.
    const os::FilterBounds filter{bounds_.time, max_pixels * 4};
    auto ran = server_->decode(encoded, max_pixels, filter, std::move(stop));
    // The error holds an errno value, which strerror turns into text.
    if (!ran)
        return result::err("the picture decoder " + program_.string() + " cannot be run: " +
                           std::strerror(ran.error()) + ".");
    return std::move(*ran);
}

result::Result<RgbaImage, std::string> ProcessImageDecoder::decode(std::span<const std::uint8_t> encoded,
                                                                   std::uint64_t max_pixels,
                                                                   std::stop_token stop) const {
    if (encoded.empty()) return result::err(std::string("there are no bytes to decode."));
    auto ran = run(encoded, max_pixels, std::move(stop));
    if (!ran) return result::err(ran.error());
    const os::FilterExit& ended = ran->ended;
    // In this order the first fact that holds gives the message; the signal and the exit status
    // are looked at only when none of the earlier ones holds.
    if (ended.timed_out) return result::err(took_too_long(bounds_));
    if (ended.stopped) return result::err(std::string("decoding the picture was given up."));
    if (ended.output_too_long) return result::err(std::string("the picture decoder answered more than a picture."));
    if (!ended.exited) return result::err(ended_by(ended.status, bounds_));
    if (ended.status != 0)
        return result::err("the picture decoder failed (exit status " + std::to_string(ended.status) + ").");
    return read_answer(std::move(*ran), max_pixels, bounds_);
}

std::filesystem::path image_decoder_program() {
    std::error_code error;
    // /proc/self/exe names the running program, and an empty path is returned if it cannot be
    // read. A program at /opt/x/bin/app leads to /opt/x/lib and the decoder's folder there.
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path().parent_path() / "lib" / "quelm" / "quelm-image-decoder";
}

}  // namespace shell::gtk
