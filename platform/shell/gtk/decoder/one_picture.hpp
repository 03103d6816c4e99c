// The process of one picture, forked by the decoder server: it bounds
// itself before it reads a byte of the picture, decodes it and answers,
// and then exits. Nothing of an earlier picture is in it: the server that
// forked it never decodes.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace shell::gtk {

struct PictureBounds {
    std::uint64_t max_pixels = 0;
    std::uint64_t encoded_bytes = 0;  // as the program said; what comes decides
    std::uint64_t memory_mib = 0;   // address space beyond what the server had
    std::uint64_t cpu_seconds = 0;  // processor time, counted from the fork
};

struct PictureProcess {
    int input = -1;      // the encoded picture, to its end
    int pixels = -1;     // the pixels of a picture
    int answer = -1;     // a SOCK_SEQPACKET end for the one answer line
    pid_t server = 0;    // the forking server, whose end ends this process too
    std::string folder;  // the process's own temporary folder, which the server removes
    sigset_t signal_mask;  // what the server had before it blocked any
};

// Once in the server, before any fork: an allocation that fails in GLib
// is answered as the picture's need of more memory than allowed.
void answer_out_of_memory_in_log();

// Never returns: the exit status is 0 after any answer.
[[noreturn]] void decode_one_picture(const PictureProcess& process, const PictureBounds& bounds);

}  // namespace shell::gtk
