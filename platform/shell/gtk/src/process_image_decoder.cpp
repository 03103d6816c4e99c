#include "process_image_decoder.hpp"

#include <signal.h>

#include <charconv>
#include <cstring>
#include <string_view>

#include "os/filter_run.hpp"

namespace shell::gtk {
namespace {

// The longest first line the decoder writes: a word, two numbers, or an
// error text of gdk-pixbuf's.
constexpr std::size_t kMaxAnswerLine = 4096;

std::string took_too_long(const DecoderBounds& bounds) {
    return "decoding the picture took longer than " + std::to_string(bounds.time.count()) + " s.";
}

std::string needed_too_much(const DecoderBounds& bounds) {
    return "decoding the picture needed more than " + std::to_string(bounds.memory_mib) + " MiB.";
}

// The two numbers after the word of an answer line.
bool size_of(std::string_view rest, std::uint64_t& width, std::uint64_t& height) {
    const char* end = rest.data() + rest.size();
    auto [after_width, e1] = std::from_chars(rest.data(), end, width);
    if (e1 != std::errc() || after_width == end || *after_width != ' ') return false;
    auto [after_height, e2] = std::from_chars(after_width + 1, end, height);
    return e2 == std::errc() && after_height == end;
}

result::Result<RgbaImage, std::string> read_answer(std::vector<std::uint8_t> output, std::uint64_t max_pixels,
                                                   const DecoderBounds& bounds) {
    const std::string malformed = "the picture decoder gave no answer that can be read.";
    const auto* newline = static_cast<const std::uint8_t*>(std::memchr(output.data(), '\n', output.size()));
    if (!newline) return result::err(malformed);
    const std::size_t line_end = static_cast<std::size_t>(newline - output.data());
    const std::string_view line(reinterpret_cast<const char*>(output.data()), line_end);
    const auto word_end = line.find(' ');
    const std::string_view word = line.substr(0, word_end);
    const std::string_view rest = word_end == std::string_view::npos ? std::string_view() : line.substr(word_end + 1);
    std::uint64_t width = 0, height = 0;
    if (word == "unreadable") return result::err(std::string(rest));
    if (word == "out-of-memory") return result::err(needed_too_much(bounds));
    if (word == "too-many-pixels" && size_of(rest, width, height))
        return result::err("the picture has " + std::to_string(width) + " × " + std::to_string(height) +
                           " pixels; at most " + std::to_string(max_pixels) + " are allowed.");
    if (word != "picture" || !size_of(rest, width, height) || width == 0 || height == 0 || width > max_pixels ||
        height > max_pixels || width * height > max_pixels || output.size() - line_end - 1 != width * height * 4)
        return result::err(malformed);
    output.erase(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(line_end + 1));
    return RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(output)};
}

}  // namespace

// Not GLIBC_TUNABLES=glibc.malloc.hugetlb=1 for the decoder: it spares a
// large picture's page faults, but its heap in large pages made every start
// some 20 ms slower, and most pictures are small.
ProcessImageDecoder::ProcessImageDecoder(std::filesystem::path program, DecoderBounds bounds)
    : command_(os::command_with_own_environment(std::move(program), {})), bounds_(bounds) {}

result::Result<RgbaImage, std::string> ProcessImageDecoder::decode(std::span<const std::uint8_t> encoded,
                                                                   std::uint64_t max_pixels,
                                                                   std::stop_token stop) const {
    if (encoded.empty()) return result::err(std::string("there are no bytes to decode."));
    os::Command command = command_;
    command.arguments = {std::to_string(max_pixels), std::to_string(bounds_.memory_mib),
                         std::to_string(bounds_.time.count())};
    const os::FilterBounds filter{bounds_.time, kMaxAnswerLine + max_pixels * 4};
    auto ended = os::run_filter(command, encoded, filter, std::move(stop));
    if (!ended)
        return result::err("the picture decoder " + command.program.string() +
                           " cannot be run: " + std::strerror(ended.error()) + ".");
    if (ended->timed_out) return result::err(took_too_long(bounds_));
    if (ended->stopped) return result::err(std::string("decoding the picture was given up."));
    if (ended->output_too_long) return result::err(std::string("the picture decoder answered more than a picture."));
    if (!ended->exited) {
        // The processor-time bound ends it with SIGXCPU, or SIGKILL a second later.
        if (ended->status == SIGXCPU || ended->status == SIGKILL) return result::err(took_too_long(bounds_));
        // An allocation that fails under the memory bound aborts a decoder
        // written without a way to report it.
        return result::err("the picture decoder ended without a picture (signal " + std::to_string(ended->status) +
                           "), as one that needs more than " + std::to_string(bounds_.memory_mib) + " MiB does.");
    }
    if (ended->status != 0)
        return result::err("the picture decoder failed (exit status " + std::to_string(ended->status) + ").");
    return read_answer(std::move(ended->output), max_pixels, bounds_);
}

std::filesystem::path image_decoder_program() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path().parent_path() / "lib" / "quelm" / "quelm-image-decoder";
}

}  // namespace shell::gtk
