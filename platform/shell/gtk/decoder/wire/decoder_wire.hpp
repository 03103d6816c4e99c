// What the program and the picture decoder server say to each other. Both
// are built together, so the messages are plain structures.
//
// The program asks on the server's control socket (a SOCK_SEQPACKET) with
// a Request and the four descriptors of one picture. The server forks a
// process for it, which reads the encoded picture from `input` to its end,
// sends its one answer line as one message on `answer` and writes the
// pixels of a picture to `pixels`. On `reports` the server tells the
// program that the process started (with its pidfd, so that the program
// can end it at its deadline) or could not, and later how it ended.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace shell::gtk::decoder_wire {

struct Request {
    std::uint64_t max_pixels = 0;
    std::uint64_t encoded_bytes = 0;  // what `input` will carry, for the room to read it into
};

// The order of the descriptors of a request.
enum Descriptor { input, pixels, answer, reports, descriptor_count };

struct Report {
    enum class Kind : std::uint32_t { started, not_started, ended };
    Kind kind = Kind::ended;
    std::int32_t error = 0;   // not_started: an errno
    std::int32_t exited = 0;  // ended: 1 when it exited, 0 when a signal ended it
    std::int32_t status = 0;  // ended: the exit status, or the signal number
    std::int64_t peak_memory_kib = 0;
};

// The descriptor the answer socket has in the picture's process.
inline constexpr int kAnswerDescriptor = 3;

// The answer lines (the text of "unreadable" is English, for the page):
//   picture <width> <height>      then width × height × 4 bytes of pixels
//   too-many-pixels <width> <height>
//   out-of-memory
//   unreadable <text>
// The longest answer line: a word, two numbers, or an error text of
// gdk-pixbuf's.
inline constexpr std::size_t kMaxAnswerLine = 4096;

struct Answer {
    enum class Kind { picture, too_many_pixels, out_of_memory, unreadable, malformed };
    Kind kind = Kind::malformed;
    std::uint64_t width = 0;  // picture, too_many_pixels
    std::uint64_t height = 0;
    std::string_view text;  // unreadable
};

namespace detail {
// The two numbers of "<width> <height>".
inline bool size_of(std::string_view rest, Answer& answer) {
    const char* end = rest.data() + rest.size();
    auto [after_width, e1] = std::from_chars(rest.data(), end, answer.width);
    if (e1 != std::errc() || after_width == end || *after_width != ' ') return false;
    auto [after_height, e2] = std::from_chars(after_width + 1, end, answer.height);
    return e2 == std::errc() && after_height == end;
}
}  // namespace detail

inline Answer read_answer(std::string_view line) {
    const auto word_end = line.find(' ');
    const std::string_view word = line.substr(0, word_end);
    const std::string_view rest = word_end == std::string_view::npos ? std::string_view() : line.substr(word_end + 1);
    Answer answer;
    if (word == "unreadable") {
        answer.kind = Answer::Kind::unreadable;
        answer.text = rest;
    } else if (word == "out-of-memory" && rest.empty()) {
        answer.kind = Answer::Kind::out_of_memory;
    } else if ((word == "picture" || word == "too-many-pixels") && detail::size_of(rest, answer)) {
        answer.kind = word == "picture" ? Answer::Kind::picture : Answer::Kind::too_many_pixels;
    }
    return answer;
}

}  // namespace shell::gtk::decoder_wire
