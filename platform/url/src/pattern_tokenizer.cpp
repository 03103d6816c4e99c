/*
 * Splits a pattern, as code points, into tokens for the parser, and supplies the UTF-8 conversions
 * and group-name rule both use. Tokenizer keeps index_ at the start of the current token, with
 * next_index_ one past the code point held in code_point_. Each handler ends with add_token, which
 * moves index_ to where the next token begins, or with an error. Under the lenient policy
 * malformed input becomes an invalid_character token and scanning goes on. A successful run always
 * closes with an end token.
 */
#include "pattern_tokenizer.hpp"

#include <unicode/uchar.h>

#include "text/utf8.hpp"

namespace url::detail {

// '$' is allowed anywhere and '_' is listed for the start. Otherwise ICU's ID_Start or ID_Continue
// property decides, and the joiners U+200C and U+200D are allowed after the first code point.
bool is_valid_name_code_point(char32_t cp, bool first) {
    if (cp == '$' || (first && cp == '_')) return true;
    const auto c = static_cast<UChar32>(cp);
    if (first) return u_hasBinaryProperty(c, UCHAR_ID_START);
    return cp == 0x200C || cp == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

std::u32string to_code_points(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) out += text::decode_utf8(utf8, pos);
    return out;
}

std::string to_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t cp : code_points) text::append_utf8(out, cp);
    return out;
}

namespace {

bool is_ascii_code_point(char32_t cp) { return cp < 0x80; }

class Tokenizer {
public:
    Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

    result::Result<std::vector<Token>, std::string> run() {
        while (index_ < input_.size()) {
            // Rereads the code point at index_, so every handler starts with code_point_ and
            // next_index_ set for the current token.
            seek_and_get_next_code_point(index_);
            auto step = tokenize_one();
            if (!step) return result::err(step.error());
        }
        add_token_with_default_length(TokenType::end, index_, index_);
        return std::move(tokens_);
    }

private:
    using Step = result::Status<std::string>;

    Step tokenize_one() {
        // Any code point with no syntax role, ')' included, becomes a character token.
        switch (code_point_) {
            case '*': return add_token_with_default_position_and_length(TokenType::asterisk);
            case '+':
            case '?': return add_token_with_default_position_and_length(TokenType::other_modifier);
            case '\\': return escaped_character();
            case '{': return add_token_with_default_position_and_length(TokenType::open);
            case '}': return add_token_with_default_position_and_length(TokenType::close);
            case ':': return name();
            case '(': return regexp();
            default: return add_token_with_default_position_and_length(TokenType::character);
        }
    }

    // A backslash as the last code point has nothing to escape, and the lenient policy keeps it as
    // an invalid character. Otherwise the value is the escaped code point alone, and index_ moves
    // past it.
    Step escaped_character() {
        if (index_ == input_.size() - 1) return tokenizing_error(next_index_, index_, "a pattern ends with '\\'");
        const std::size_t escaped_index = next_index_;
        get_next_code_point();
        add_token_with_default_length(TokenType::escaped_character, next_index_, escaped_index);
        return result::ok_unit;
    }

    // Applies the start rule to the first code point after ':'; the value excludes the ':'. An
    // empty name fails, or under the lenient policy leaves ':' as an invalid character and resumes
    // right after it.
    Step name() {
        std::size_t name_position = next_index_;
        const std::size_t name_start = name_position;
        while (name_position < input_.size()) {
            seek_and_get_next_code_point(name_position);
            if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
            name_position = next_index_;
        }
        if (name_position <= name_start) return tokenizing_error(name_start, index_, "a ':' without a group name (\\: stands for a colon)");
        add_token_with_default_length(TokenType::name, name_position, name_start);
        return result::ok_unit;
    }

    // Finds the ')' that closes the '(' at index_ by counting depth. It refuses non-ASCII code
    // points, a leading '?', a backslash at the end or before non-ASCII, a nested '(' not directly
    // followed by '?', an unclosed group and "()". The value keeps escapes, so "(a\)b)" yields
    // a\)b.
    Step regexp() {
        int depth = 1;
        std::size_t regexp_position = next_index_;
        const std::size_t regexp_start = regexp_position;
        const char* invalid = "an invalid regular-expression group";
        bool error = false;
        while (regexp_position < input_.size()) {
            seek_and_get_next_code_point(regexp_position);
            if (!is_ascii_code_point(code_point_) || (regexp_position == regexp_start && code_point_ == '?')) {
                error = true;
                break;
            }
            if (code_point_ == '\\') {
                if (regexp_position == input_.size() - 1) {
                    error = true;
                    break;
                }
                get_next_code_point();
                if (!is_ascii_code_point(code_point_)) {
                    error = true;
                    break;
                }
                regexp_position = next_index_;
                continue;
            }
            if (code_point_ == ')') {
                --depth;
                if (depth == 0) {
                    regexp_position = next_index_;
                    break;
                }
            } else if (code_point_ == '(') {
                ++depth;
                if (regexp_position == input_.size() - 1) {
                    error = true;
                    break;
                }
                // The peek is undone by restoring next_index_, so the '?' is scanned again as part
                // of the body.
                const std::size_t temporary_position = next_index_;
                get_next_code_point();
                if (code_point_ != '?') {
                    error = true;
                    break;
                }
                next_index_ = temporary_position;
            }
            regexp_position = next_index_;
        }
        // The length check catches "()", where ')' is the first code point. Under the lenient
        // policy a failure keeps '(' as an invalid character and resumes after it.
        if (error || depth != 0 || regexp_position - regexp_start - 1 == 0) {
            return tokenizing_error(regexp_start, index_, invalid);
        }
        add_token(TokenType::regexp, regexp_position, regexp_start, regexp_position - regexp_start - 1);
        return result::ok_unit;
    }

    void get_next_code_point() { code_point_ = input_[next_index_++]; }
    void seek_and_get_next_code_point(std::size_t index) {
        next_index_ = index;
        get_next_code_point();
    }

    void add_token(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
        // The token's index is the code-point offset where it began, including any ':', '(' or '\'
        // before its value.
        tokens_.push_back(Token{type, index_, std::u32string(input_.substr(value_position, value_length))});
        index_ = next_position;
    }
    void add_token_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
        add_token(type, next_position, value_position, next_position - value_position);
    }
    Step add_token_with_default_position_and_length(TokenType type) {
        add_token_with_default_length(type, next_index_, index_);
        return result::ok_unit;
    }
    Step tokenizing_error(std::size_t next_position, std::size_t value_position, const char* what) {
        if (policy_ == TokenizePolicy::strict) return result::err(std::string(what));
        add_token_with_default_length(TokenType::invalid_character, next_position, value_position);
        return result::ok_unit;
    }

    std::u32string_view input_;
    TokenizePolicy policy_;
    std::vector<Token> tokens_;
    std::size_t index_ = 0;
    std::size_t next_index_ = 0;
    char32_t code_point_ = 0;
};

}  // namespace

result::Result<std::vector<Token>, std::string> tokenize(std::u32string_view input, TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

}  // namespace url::detail
