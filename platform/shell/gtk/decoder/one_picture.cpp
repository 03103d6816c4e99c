#include "one_picture.hpp"

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "decoder_wire.hpp"
#include "pixbuf_decoding.hpp"

namespace shell::gtk {
namespace {

bool limit(int resource, rlim_t bound) {
    const rlimit both{bound, bound};
    return setrlimit(resource, &both) == 0;
}

// The address space the process has from the server, its libraries and
// loaders: the memory bound is the picture's beyond that.
std::uint64_t inherited_address_space() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Processor time past the soft bound raises SIGXCPU, which ends the
// process; the hard bound one second later ends it for certain. A forked
// process counts its time from zero, so the bound is this picture's alone.
bool bound_myself(const PictureBounds& bounds) {
    const rlimit cpu{bounds.cpu_seconds, bounds.cpu_seconds + 1};
    return limit(RLIMIT_AS, inherited_address_space() + (bounds.memory_mib << 20)) && setrlimit(RLIMIT_CPU, &cpu) == 0 &&
           limit(RLIMIT_CORE, 0) && limit(RLIMIT_NOFILE, 64);
}

// The standard streams become the picture's, and descriptor 3 its answer
// socket; nothing else the server had open is this process's business.
bool take_streams(const PictureProcess& process) {
    if (::dup2(process.input, STDIN_FILENO) < 0 || ::dup2(process.pixels, STDOUT_FILENO) < 0 ||
        ::dup2(process.answer, decoder_wire::kAnswerDescriptor) < 0)
        return false;
    ::close_range(decoder_wire::kAnswerDescriptor + 1, ~0u, 0);
    return true;
}

// A loader that needs a file (the XPM loader keeps its input in one) finds
// a folder of this picture's own, which the server removes however this
// process ends. GLib reads TMPDIR on its first question for the temporary
// folder, which the server never asks.
bool use_own_folder(const std::string& folder) {
    return ::setenv("TMPDIR", folder.c_str(), 1) == 0 && ::chdir(folder.c_str()) == 0;
}

bool answer(std::string_view line) {
    for (;;) {
        if (::send(decoder_wire::kAnswerDescriptor, line.data(), line.size(), MSG_NOSIGNAL) >= 0) return true;
        if (errno != EINTR) return false;
    }
}

// The rows straight from the decoded picture, many at a time: the pipe
// then takes a picture in few rounds, and its pixels are not copied first.
bool write_rows(const DecodedPicture& picture) {
    constexpr std::uint32_t kRowsAtOnce = 256;  // within IOV_MAX
    std::vector<iovec> rows;
    for (std::uint32_t first = 0; first < picture.height; first += kRowsAtOnce) {
        rows.clear();
        for (std::uint32_t y = first; y < std::min(picture.height, first + kRowsAtOnce); ++y) {
            const auto row = picture.row(y);
            rows.push_back({const_cast<std::uint8_t*>(row.data()), row.size()});
        }
        for (std::size_t next = 0; next < rows.size();) {
            const ssize_t n = writev(STDOUT_FILENO, rows.data() + next, static_cast<int>(rows.size() - next));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            // Past the rows written whole, into the one written in part.
            for (auto left = static_cast<std::size_t>(n); left > 0;) {
                const std::size_t taken = std::min(left, rows[next].iov_len);
                rows[next].iov_base = static_cast<std::uint8_t*>(rows[next].iov_base) + taken;
                rows[next].iov_len -= taken;
                left -= taken;
                if (rows[next].iov_len == 0) ++next;
            }
        }
    }
    return true;
}

// Read into room of the size the program said, and one byte more for the
// end: every page of fresh room costs a fault on its first touch. More
// bytes than said still come in.
std::vector<std::uint8_t> read_input(std::uint64_t said) {
    std::vector<std::uint8_t> bytes;
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(filled == 0 ? said + 1 : 2 * filled);
        const ssize_t n = read(STDIN_FILENO, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

bool report(const DecodeRefusal& refusal) {
    switch (refusal.why) {
        case DecodeRefusal::Why::too_many_pixels:
            return answer("too-many-pixels " + std::to_string(refusal.width) + " " + std::to_string(refusal.height));
        case DecodeRefusal::Why::out_of_memory:
            return answer("out-of-memory");
        case DecodeRefusal::Why::unreadable:
            break;
    }
    return answer("unreadable " + one_line(refusal.text).substr(0, decoder_wire::kMaxAnswerLine - 11));
}

bool decode_and_answer(const PictureBounds& bounds) {
    const std::vector<std::uint8_t> encoded = read_input(bounds.encoded_bytes);
    // A loader may keep a copy of its input in a file, no more: the file
    // size bound is the picture's own size.
    if (!limit(RLIMIT_FSIZE, std::max<rlim_t>(encoded.size(), 1))) return false;
    auto picture = decode_with_pixbuf(encoded, bounds.max_pixels);
    if (!picture) return report(picture.error());
    return answer("picture " + std::to_string(picture->width) + " " + std::to_string(picture->height)) &&
           write_rows(*picture);
}

// GLib ends the process on an allocation that fails; under the memory bound
// that is what a picture too large for it meets, so it is said before. The
// server itself (whose process id `server` holds) has no answer to give.
GLogWriterOutput on_fatal_log(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer server) {
    if ((level & G_LOG_LEVEL_ERROR) && ::getpid() != GPOINTER_TO_INT(server)) {
        for (gsize i = 0; i < count; ++i) {
            if (std::string_view(fields[i].key) != "MESSAGE" || fields[i].length >= 0) continue;
            if (std::string_view(static_cast<const char*>(fields[i].value)).find("failed to allocate") !=
                std::string_view::npos) {
                (void)answer("out-of-memory");
                _exit(0);
            }
        }
    }
    return G_LOG_WRITER_HANDLED;  // standard error leads nowhere
}

}  // namespace

void answer_out_of_memory_in_log() { g_log_set_writer_func(on_fatal_log, GINT_TO_POINTER(::getpid()), nullptr); }

void decode_one_picture(const PictureProcess& process, const PictureBounds& bounds) {
    // The server's end ends this process; it may have ended already before
    // the signal was asked for.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != process.server) _exit(1);
    ::sigprocmask(SIG_SETMASK, &process.signal_mask, nullptr);
    if (!take_streams(process) || !use_own_folder(process.folder) || !bound_myself(bounds)) _exit(2);
    try {
        _exit(decode_and_answer(bounds) ? 0 : 1);
    } catch (const std::bad_alloc&) {
        // Our own buffers under the memory bound.
        (void)answer("out-of-memory");
        _exit(0);
    }
}

}  // namespace shell::gtk
