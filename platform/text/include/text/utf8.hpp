// UTF-8 as people see it: bytes shown with every invalid sequence as U+FFFD,
// and the few scalar-value operations that texts shown to users need.
//
// This is the one UTF-8 decoder of the tree. An invalid sequence is
// replaced by one U+FFFD per maximal subpart (the longest prefix of a
// well-formed sequence, at least one byte), which is the Unicode
// recommendation and what the WHATWG Encoding standard's decoder does.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace text {

inline constexpr char32_t replacement_character = 0xFFFD;

// One step of decoding: a whole scalar value, or one maximal invalid
// subpart.
struct Utf8Sequence {
    std::size_t length;  // bytes consumed, at least one
    bool valid;
    char32_t scalar;     // U+FFFD when not valid
};

// The sequence that starts at `at` (< bytes.size()).
Utf8Sequence next_utf8_sequence(std::string_view bytes, std::size_t at);

// The scalar value at `pos`, U+FFFD for an invalid subpart; advances `pos`
// past what it read.
char32_t decode_utf8(std::string_view bytes, std::size_t& pos);

// Decodes bytes as UTF-8, replacing each maximal invalid subpart by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

bool is_utf8(std::string_view bytes);

// Offset of the first byte that starts no well-formed sequence, or npos.
std::size_t invalid_utf8_at(std::string_view bytes);

// Appends one scalar value as UTF-8.
void append_utf8(std::string& out, char32_t scalar);

// A path's bytes as text, invalid sequences shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The first `count` scalar values of valid UTF-8 `text` (all of it when
// shorter).
std::string_view first_scalars(std::string_view text, std::size_t count);

// The number of scalar values in valid UTF-8 `text`.
std::size_t count_scalars(std::string_view text);

}  // namespace text
