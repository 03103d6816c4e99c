// Reading a regular file whole. Only a regular file is read (after following
// links): a named pipe may never end, and a device such as /dev/zero never
// does, so anything else is an error, found without blocking.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "result/result.hpp"

namespace os {

// The bytes of a file, followed by zeroed room that fast parsers may read
// past the end.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(std::unique_ptr<char[]> data, std::size_t size, std::size_t capacity)
        : data_(std::move(data)), size_(size), capacity_(capacity) {}

    std::string_view text() const { return {data_.get(), size_}; }
    std::size_t capacity() const { return capacity_; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct ReadError {
    int number = 0;            // the errno; 0 when the path is not a regular file
    bool missing() const;      // the path does not exist
    std::string describe() const;  // "<description> (os error N)", or "not a regular file"
};

// The whole file, with at least `padding` zeroed bytes behind its end.
result::Result<FileBytes, ReadError> read_regular_file(const std::filesystem::path& path,
                                                       std::size_t padding = 0);

}  // namespace os
