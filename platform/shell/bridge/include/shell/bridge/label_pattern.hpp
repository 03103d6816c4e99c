// Glob patterns for window and web-view labels, matched against the whole
// label, case-sensitive: '*' stands for any run of bytes, '?' for one byte,
// "[...]" for one byte of a set ("[a-z]", "[!0-9]" for the complement), and
// a backslash makes the next character literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"

namespace shell {

class LabelPattern {
public:
    // Fails on an unterminated set or a trailing backslash, with an English
    // description.
    static result::Result<LabelPattern, std::string> parse(std::string_view glob);

    bool matches(std::string_view label) const;
    const std::string& text() const { return text_; }

private:
    struct Token {
        enum class Kind { literal, any_byte, any_run, set } kind;
        unsigned char byte = 0;                                    // literal
        std::vector<std::pair<unsigned char, unsigned char>> ranges;  // set
        bool negated = false;                                      // set
        bool accepts(unsigned char c) const;
    };

    LabelPattern() = default;
    std::string text_;
    std::vector<Token> tokens_;
};

}  // namespace shell
