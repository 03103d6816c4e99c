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

#include <cstddef>
#include <cstdint>

namespace shell::gtk::decoder_wire {

struct Request {
    std::uint64_t max_pixels = 0;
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

// The longest answer line: a word, two numbers, or an error text of
// gdk-pixbuf's.
inline constexpr std::size_t kMaxAnswerLine = 4096;

}  // namespace shell::gtk::decoder_wire
