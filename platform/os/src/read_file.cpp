/*
 * Reads a whole regular file into one buffer that has a chosen number of zero bytes behind the
 * content. Failures come back as an errno in ReadError, where 0 means the path is neither a
 * regular file nor a directory.
 */
#include "os/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/unique_fd.hpp"
#include "text/os_error.hpp"

namespace os {

namespace {

// Grows the buffer to hold at least `need` bytes plus the padding.
void grow(std::unique_ptr<char[]>& data, std::size_t size, std::size_t& capacity, std::size_t need,
          std::size_t padding) {
    // Doubling keeps the number of copies logarithmic in the file's size. need + padding covers
    // the first call, where capacity is still 0.
    const std::size_t bigger = std::max(need + padding, capacity * 2);
    auto moved = std::make_unique_for_overwrite<char[]>(bigger);
    if (size > 0) std::memcpy(moved.get(), data.get(), size);
    data = std::move(moved);
    capacity = bigger;
}

}  // namespace

bool ReadError::missing() const { return number == ENOENT; }

std::string ReadError::describe() const {
    return number == 0 ? std::string("not a regular file") : text::os_error_text(number);
}

result::Result<FileBytes, ReadError> read_regular_file(const std::filesystem::path& path,
                                                       std::size_t padding) {
    // Non-blocking, so that opening a named pipe returns at once.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) return result::err(ReadError{errno});

    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return result::err(ReadError{errno});
    if (S_ISDIR(info.st_mode)) return result::err(ReadError{EISDIR});
    if (!S_ISREG(info.st_mode)) return result::err(ReadError{0});
    // The size is a hint only: the file may change while it is read.
    const std::size_t expected = static_cast<std::size_t>(info.st_size);

    std::unique_ptr<char[]> data;
    std::size_t size = 0, capacity = 0;
    // This leaves room for one byte past the stat size. If the file has not grown, for example 10
    // bytes with padding 4 giving a capacity of 15, the first read returns 10 and the next returns
    // 0 without a second grow.
    grow(data, size, capacity, expected + 1, padding);
    for (;;) {
        if (capacity - size <= padding) grow(data, size, capacity, size + 1, padding);
        // Reads never reach into the last padding bytes, so room for the zeroes is always left.
        const ssize_t n = ::read(file.get(), data.get() + size, capacity - padding - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return result::err(ReadError{errno});
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    // Zeroes the padding and any unused room behind the content, not only the padding.
    std::memset(data.get() + size, 0, capacity - size);
    return FileBytes(std::move(data), size, capacity);
}

}  // namespace os
