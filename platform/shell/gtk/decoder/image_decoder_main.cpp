// quelm-image-decoder: decodes one picture that a page handed the program,
// in a process of its own under resource limits, so that a decoder which
// runs away (a huge picture, an endless SVG filter, an animation of
// countless frames) is ended and its memory given back while the program
// goes on.
//
//   quelm-image-decoder <max pixels> <memory MiB> <CPU seconds>
//
// Reads the encoded picture from standard input. Answers on standard
// output with one line, and for a picture its RGBA after it:
//   picture <width> <height>\n<width × height × 4 bytes>
//   too-many-pixels <width> <height>\n
//   out-of-memory\n
//   unreadable <English text>\n
// Exits 0 after any such answer, 2 on wrong arguments.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pixbuf_decoding.hpp"

namespace {

using shell::gtk::DecodeRefusal;

struct Bounds {
    std::uint64_t max_pixels = 0;
    std::uint64_t memory_mib = 0;
    std::uint64_t cpu_seconds = 0;
};

bool parse(std::string_view text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

bool limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit bound{soft, hard};
    return setrlimit(resource, &bound) == 0;
}

// Before any byte of the picture is looked at. CPU time past the soft bound
// raises SIGXCPU, which ends the process; the hard bound one second later
// ends it for certain. No file may be written or dumped.
bool bound_myself(const Bounds& bounds) {
    // One malloc arena: every thread a loader starts would otherwise reserve
    // an arena of its own, address space that counts against the bound.
    mallopt(M_ARENA_MAX, 1);
    return limit(RLIMIT_AS, bounds.memory_mib << 20, bounds.memory_mib << 20) &&
           limit(RLIMIT_CPU, bounds.cpu_seconds, bounds.cpu_seconds + 1) && limit(RLIMIT_FSIZE, 0, 0) &&
           limit(RLIMIT_CORE, 0, 0) && limit(RLIMIT_NOFILE, 64, 64);
}

bool write_all(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The rows straight from the decoded picture, many at a time: the pipe
// then takes a picture in few rounds, and its pixels are not copied first.
bool write_rows(const shell::gtk::DecodedPicture& picture) {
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

bool answer(const std::string& line) { return write_all(line.data(), line.size()); }

std::vector<std::uint8_t> read_input() {
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t STEP = 1 << 20;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + STEP);
        const ssize_t n = read(STDIN_FILENO, bytes.data() + had, STEP);
        if (n < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        bytes.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n <= 0) return bytes;
    }
}

// GLib ends the process on an allocation that fails; under the memory bound
// that is what a picture too large for it meets, so it is said before.
GLogWriterOutput on_fatal_log(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if (level & G_LOG_LEVEL_ERROR) {
        for (gsize i = 0; i < count; ++i) {
            if (std::string_view(fields[i].key) != "MESSAGE" || fields[i].length >= 0) continue;
            if (std::string_view(static_cast<const char*>(fields[i].value)).find("failed to allocate") !=
                std::string_view::npos) {
                (void)answer("out-of-memory\n");
                _exit(0);
            }
        }
    }
    return G_LOG_WRITER_HANDLED;  // standard error leads nowhere
}

std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

bool report(const DecodeRefusal& refusal) {
    switch (refusal.why) {
        case DecodeRefusal::Why::too_many_pixels:
            return answer("too-many-pixels " + std::to_string(refusal.width) + " " + std::to_string(refusal.height) +
                          "\n");
        case DecodeRefusal::Why::out_of_memory:
            return answer("out-of-memory\n");
        case DecodeRefusal::Why::unreadable:
            break;
    }
    return answer("unreadable " + one_line(refusal.text) + "\n");
}

bool decode_and_answer(const Bounds& bounds) {
    const std::vector<std::uint8_t> encoded = read_input();
    auto picture = shell::gtk::decode_with_pixbuf(encoded, bounds.max_pixels);
    if (!picture) return report(picture.error());
    const std::string header =
        "picture " + std::to_string(picture->width) + " " + std::to_string(picture->height) + "\n";
    return answer(header) && write_rows(*picture);
}

}  // namespace

int main(int argc, char** argv) {
    Bounds bounds;
    if (argc != 4 || !parse(argv[1], bounds.max_pixels) || !parse(argv[2], bounds.memory_mib) ||
        !parse(argv[3], bounds.cpu_seconds))
        return 2;
    // Nothing the program had open is this process's business.
    close_range(3, ~0u, 0);
    if (!bound_myself(bounds)) return 2;
    g_log_set_writer_func(on_fatal_log, nullptr, nullptr);
    try {
        return decode_and_answer(bounds) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        // Our own buffers under the memory bound.
        return answer("out-of-memory\n") ? 0 : 1;
    }
}
