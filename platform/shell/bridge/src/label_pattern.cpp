/*
 * Compiles a byte glob into tokens and matches labels against it. parse turns '*', '?', backslash
 * escapes, bracket sets (with '!' negation and ranges) and plain bytes into a token list. It
 * refuses a trailing backslash, a reversed range or an unclosed '['. matches walks a label against
 * that list and lets the most recent '*' take more bytes after a mismatch. accepts answers for one
 * byte only; a '*' run is handled by matches.
 */
#include "shell/bridge/label_pattern.hpp"

#include <cstddef>

namespace shell {

bool LabelPattern::Token::accepts(unsigned char c) const {
    switch (kind) {
        case Kind::literal: return c == byte;
        case Kind::any_byte: return true;
        case Kind::any_run: return true;
        case Kind::set: {
            bool inside = false;
            // A byte is inside when any range covers it, and negation flips the answer. So
            // "[!a-c]" accepts 'd' and refuses 'b'.
            for (auto [low, high] : ranges) inside = inside || (c >= low && c <= high);
            return inside != negated;
        }
    }
    return false;
}

result::Result<LabelPattern, std::string> LabelPattern::parse(std::string_view glob) {
    LabelPattern pattern;
    pattern.text_ = std::string(glob);
    std::size_t i = 0;
    // Reads one byte and advances i; every call is guarded by an index check on glob.size().
    auto next = [&]() { return static_cast<unsigned char>(glob[i++]); };
    while (i < glob.size()) {
        unsigned char c = next();
        Token token;
        if (c == '*') {
            token.kind = Token::Kind::any_run;
        } else if (c == '?') {
            token.kind = Token::Kind::any_byte;
        } else if (c == '\\') {
            // The check comes before next(), so "ab\" is refused instead of reading past the end.
            if (i == glob.size()) return result::err(std::string("label pattern ends in a backslash"));
            token.kind = Token::Kind::literal;
            token.byte = next();
        } else if (c == '[') {
            token.kind = Token::Kind::set;
            if (i < glob.size() && glob[i] == '!') {
                token.negated = true;
                ++i;
            }
            bool closed = false;
            bool first = true;
            while (i < glob.size()) {
                unsigned char low = next();
                // A ']' right after the opening bracket is a member, not the end.
                if (low == ']' && !first) {
                    closed = true;
                    break;
                }
                first = false;
                unsigned char high = low;
                // A '-' starts a range only when a byte other than ']' follows it. In "[a-]" the
                // '-' becomes a member and the ']' closes the set, so the set holds 'a' and '-'.
                if (i + 1 < glob.size() && glob[i] == '-' && glob[i + 1] != ']') {
                    ++i;
                    high = next();
                }
                // Bytes compare as unsigned, so "[z-a]" is refused while "[a-z]" stores the single
                // pair ('a','z').
                if (high < low) return result::err(std::string("label pattern has a reversed range"));
                token.ranges.emplace_back(low, high);
            }
            if (!closed) return result::err(std::string("label pattern has an unterminated '['"));
        } else {
            token.kind = Token::Kind::literal;
            token.byte = c;
        }
        pattern.tokens_.push_back(std::move(token));
    }
    return pattern;
}

// The usual star-backtracking match: remember the last '*' and, on a
// mismatch, let it swallow one more byte. Linear in practice, quadratic at
// worst, never exponential.
bool LabelPattern::matches(std::string_view label) const {
    std::size_t t = 0, s = 0;
    std::size_t star = tokens_.size(), star_s = 0;
    while (s < label.size()) {
        auto c = static_cast<unsigned char>(label[s]);
        // A '*' consumes no byte here; it records its token and where in the label it began. Trace
        // "*c" against "bc": star at 0, 'b' fails against 'c', so s moves to 1, then 'c' matches
        // and all tokens are used.
        if (t < tokens_.size() && tokens_[t].kind == Token::Kind::any_run) {
            star = t++;
            star_s = s;
        } else if (t < tokens_.size() && tokens_[t].accepts(c)) {
            ++t;
            ++s;
        } else if (star != tokens_.size()) {
            t = star + 1;
            s = ++star_s;
        } else {
            return false;
        }
    }
    while (t < tokens_.size() && tokens_[t].kind == Token::Kind::any_run) ++t;
    return t == tokens_.size();
}

}  // namespace shell
