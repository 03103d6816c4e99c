/*
 * Turns pattern strings into part lists and writes part lists back as pattern strings. Parsing
 * tokenizes strictly, then a PatternParser walks the tokens once. Adjacent fixed characters
 * collect in a pending buffer, which is encoded through the callback and flushed as one fixed_text
 * part before a group or at the end. Explicit expressions are accepted only when they spell one of
 * the two wildcards. Generation adds braces, escapes and written-out expressions wherever the
 * shorter spelling would parse back differently.
 */
#include "pattern_parser.hpp"

#include <optional>

#include "ascii.hpp"
#include "pattern_tokenizer.hpp"
#include "text/utf8.hpp"

namespace url::detail {

namespace {

constexpr std::string_view full_wildcard_regexp = ".*";

std::string escape_regexp_string(std::string_view input) {
    std::string out;
    for (char c : input) {
        // Each regular-expression syntax character gets a backslash, so '/' becomes "\/".
        if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// With pathname options this gives "[^\/]+?", and with no delimiter "[^]+?". Parsing compares
// explicit groups with this exact text.
std::string segment_wildcard_regexp(const PatternOptions& options) {
    std::string out = "[^";
    if (options.delimiter != '\0') out += escape_regexp_string(std::string_view(&options.delimiter, 1));
    out += "]+?";
    return out;
}

std::string_view modifier_string(Modifier modifier) {
    switch (modifier) {
        case Modifier::zero_or_more: return "*";
        case Modifier::optional: return "?";
        case Modifier::one_or_more: return "+";
        case Modifier::none: return "";
    }
    return "";
}

char32_t first_code_point(std::string_view utf8) {
    std::size_t pos = 0;
    return utf8.empty() ? 0 : text::decode_utf8(utf8, pos);
}

// Reads tokens_ left to right through index_ and appends finished parts to parts_. The options and
// callback are held by reference and must outlive the parser.
class PatternParser {
public:
    PatternParser(std::vector<Token> tokens, const PatternOptions& options, const EncodingCallback& encode)
        : tokens_(std::move(tokens)),
          options_(options),
          encode_(encode),
          segment_wildcard_regexp_(segment_wildcard_regexp(options)) {}

    // Each parse_one call consumes at least one token or fails. The tokenizer's closing end token
    // lets the last call succeed and ends the loop.
    result::Result<std::vector<Part>, std::string> run() {
        while (index_ < tokens_.size()) {
            auto step = parse_one();
            if (!step) return result::err(step.error());
        }
        return std::move(parts_);
    }

private:
    using Step = result::Status<std::string>;

    Step parse_one() {
        // <prefix char><name><regexp><modifier>, each of them optional.
        const Token* char_token = try_consume(TokenType::character);
        const Token* name_token = try_consume(TokenType::name);
        const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        if (name_token != nullptr || regexp_or_wildcard != nullptr) {
            std::string prefix = char_token != nullptr ? to_utf8(char_token->value) : std::string();
            // A character before a group stays its prefix only when it is exactly the options'
            // prefix character. With pathname options "/:id" keeps prefix "/", while "a:id" sends
            // "a" to the fixed text and leaves no prefix.
            if (!prefix.empty() && !(prefix.size() == 1 && prefix[0] == options_.prefix)) {
                pending_fixed_value_ += prefix;
                prefix.clear();
            }
            // Pending text is flushed first so the parts keep the order they have in the pattern.
            if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return added;
            const Token* modifier_token = try_consume_modifier();
            return add_part(prefix, name_token, regexp_or_wildcard, "", modifier_token);
        }
        // With no group after it, a plain character, or else an escaped one, only extends the
        // pending fixed text.
        const Token* fixed_token = char_token != nullptr ? char_token : try_consume(TokenType::escaped_character);
        if (fixed_token != nullptr) {
            pending_fixed_value_ += to_utf8(fixed_token->value);
            return result::ok_unit;
        }
        // <open><char prefix><name><regexp><char suffix><close><modifier>
        if (try_consume(TokenType::open) != nullptr) {
            // Inside braces, plain and escaped characters before the name or expression form the
            // prefix, and those after it form the suffix. A second '{' here makes the close check
            // fail.
            const std::string prefix = consume_text();
            name_token = try_consume(TokenType::name);
            regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
            const std::string suffix = consume_text();
            if (try_consume(TokenType::close) == nullptr) return result::err(std::string("a '{' without its '}'"));
            const Token* modifier_token = try_consume_modifier();
            return add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier_token);
        }
        // Reached when the current token begins nothing accepted above; only the end token is
        // allowed here.
        if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return added;
        if (try_consume(TokenType::end) == nullptr) return result::err(unexpected_token_message());
        return result::ok_unit;
    }

    std::string unexpected_token_message() const {
        const Token& token = tokens_[index_];
        if (token.type == TokenType::close) return "a '}' without its '{'";
        if (token.type == TokenType::open) return "nested '{' groups";
        return "a modifier that follows nothing it could modify";
    }

    const Token* try_consume(TokenType type) {
        if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
        return &tokens_[index_++];
    }
    const Token* try_consume_modifier() {
        const Token* token = try_consume(TokenType::other_modifier);
        return token != nullptr ? token : try_consume(TokenType::asterisk);
    }
    // An asterisk counts as a full wildcard only when no name precedes it. After a name it is left
    // for try_consume_modifier, so ":id*" is a repeated segment wildcard.
    const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
        const Token* token = try_consume(TokenType::regexp);
        if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::asterisk);
        return token;
    }
    std::string consume_text() {
        std::string result;
        for (;;) {
            const Token* token = try_consume(TokenType::character);
            if (token == nullptr) token = try_consume(TokenType::escaped_character);
            if (token == nullptr) return result;
            result += to_utf8(token->value);
        }
    }

    // On an encoding error the buffer is kept and the error returned. On success a single
    // fixed_text part with no modifier holds all the gathered text.
    Step maybe_add_part_from_pending_fixed_value() {
        if (pending_fixed_value_.empty()) return result::ok_unit;
        auto encoded = encode_(pending_fixed_value_);
        if (!encoded) return result::err(encoded.error());
        pending_fixed_value_.clear();
        parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), Modifier::none, "", "", ""});
        return result::ok_unit;
    }

    // Any token other than "?" or "*" is taken as one_or_more; '+' is the only other code point
    // the tokenizer gives as other_modifier.
    static Modifier modifier_of(const Token* token) {
        if (token == nullptr) return Modifier::none;
        if (token->value == U"?") return Modifier::optional;
        if (token->value == U"*") return Modifier::zero_or_more;
        return Modifier::one_or_more;
    }

    // Pending fixed text is flushed before any real part is appended. Plain braced text is the
    // exception: it merges into that text instead.
    Step add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                  const std::string& suffix, const Token* modifier_token) {
        const Modifier modifier = modifier_of(modifier_token);
        if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == Modifier::none) {
            // A plain "{text}" grouping joins the text around it.
            pending_fixed_value_ += prefix;
            return result::ok_unit;
        }
        if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return added;
        // Braced text with a modifier, such as "{abc}?", becomes its own fixed_text part carrying
        // the modifier. The suffix is always empty here, since the prefix scan took every
        // character, and "{}?" adds nothing.
        if (name_token == nullptr && regexp_or_wildcard == nullptr) {
            if (prefix.empty()) return result::ok_unit;
            auto encoded = encode_(prefix);
            if (!encoded) return result::err(encoded.error());
            parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), modifier, "", "", ""});
            return result::ok_unit;
        }

        // A name alone means a segment wildcard. An expression must equal this options' segment
        // text or ".*", and anything else is refused.
        PartType type = PartType::regexp;
        if (regexp_or_wildcard == nullptr) {
            type = PartType::segment_wildcard;
        } else if (regexp_or_wildcard->type == TokenType::asterisk) {
            type = PartType::full_wildcard;
        } else {
            const std::string regexp = to_utf8(regexp_or_wildcard->value);
            if (regexp == segment_wildcard_regexp_) {
                type = PartType::segment_wildcard;
            } else if (regexp == full_wildcard_regexp) {
                type = PartType::full_wildcard;
            } else {
                return result::err("regular-expression groups such as \"(" + regexp + ")\" are not supported");
            }
        }

        // Unnamed groups are named "0", "1" and so on, in order.
        std::string name;
        if (name_token != nullptr) {
            name = to_utf8(name_token->value);
        } else {
            name = std::to_string(next_numeric_name_++);
        }
        // Custom names never start with a digit, so only custom names can clash. Fixed parts have
        // empty names, and group names are never empty.
        for (const Part& part : parts_) {
            if (part.name == name) return result::err("the group name \"" + name + "\" is used twice");
        }
        // Prefix and suffix are encoded like fixed text, because the matcher compares them byte
        // for byte with the component text.
        auto encoded_prefix = encode_(prefix);
        if (!encoded_prefix) return result::err(encoded_prefix.error());
        auto encoded_suffix = encode_(suffix);
        if (!encoded_suffix) return result::err(encoded_suffix.error());
        parts_.push_back(Part{type, "", modifier, std::move(name), std::move(*encoded_prefix), std::move(*encoded_suffix)});
        return result::ok_unit;
    }

    std::vector<Token> tokens_;
    const PatternOptions& options_;
    const EncodingCallback& encode_;
    std::string segment_wildcard_regexp_;
    std::vector<Part> parts_;
    std::string pending_fixed_value_;
    std::size_t index_ = 0;
    unsigned next_numeric_name_ = 0;
};

// A suffix, or a prefix other than the lone prefix character, needs braces. A custom-named segment
// wildcard also needs them when the next bare part would be read into it: fixed text starting with
// a name character, as "{:id}x" versus ":idx", or an unnamed group whose "(...)" would become its
// expression. With pathname options, fixed "/a/" and a prefixless group give "/a/{:id}", since
// "/a/:id" would give the group prefix "/".
bool needs_grouping(const Part& part, const Part* previous, const Part* next, const PatternOptions& options) {
    const bool custom_name = !is_ascii_digit(static_cast<unsigned char>(part.name[0]));
    bool grouping = !part.suffix.empty() ||
                    (!part.prefix.empty() && !(part.prefix.size() == 1 && part.prefix[0] == options.prefix));
    if (!grouping && custom_name && part.type == PartType::segment_wildcard && part.modifier == Modifier::none &&
        next != nullptr && next->prefix.empty() && next->suffix.empty()) {
        if (next->type == PartType::fixed_text) {
            grouping = is_valid_name_code_point(first_code_point(next->value), false);
        } else {
            grouping = is_ascii_digit(static_cast<unsigned char>(next->name[0]));
        }
    }
    if (!grouping && part.prefix.empty() && previous != nullptr && previous->type == PartType::fixed_text &&
        !previous->value.empty() && previous->value.back() == options.prefix && options.prefix != '\0') {
        grouping = true;
    }
    return grouping;
}

}  // namespace

result::Result<std::vector<Part>, std::string> parse_pattern_string(std::string_view input,
                                                                    const PatternOptions& options,
                                                                    const EncodingCallback& encode) {
    // The strict policy makes any malformed token an error here rather than an invalid character.
    auto tokens = tokenize(to_code_points(input), TokenizePolicy::strict);
    if (!tokens) return result::err(tokens.error());
    return PatternParser(std::move(*tokens), options, encode).run();
}

std::string escape_pattern_string(std::string_view input) {
    std::string out;
    for (char c : input) {
        if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
        const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
        if (part.type == PartType::fixed_text) {
            // Fixed text with a modifier is braced so the modifier covers all of it, as in
            // "{abc}?".
            if (part.modifier == Modifier::none) {
                result += escape_pattern_string(part.value);
            } else {
                result += '{';
                result += escape_pattern_string(part.value);
                result += '}';
                result += modifier_string(part.modifier);
            }
            continue;
        }
        const bool custom_name = !is_ascii_digit(static_cast<unsigned char>(part.name[0]));
        const bool grouping = needs_grouping(part, previous, next, options);
        if (grouping) result += '{';
        result += escape_pattern_string(part.prefix);
        // Unnamed groups write no name; their "(...)" or "*" marks them on its own.
        if (custom_name) {
            result += ':';
            result += part.name;
        }
        // An unnamed segment wildcard has no shorter spelling, so its expression is written out.
        if (part.type == PartType::segment_wildcard && !custom_name) {
            result += '(';
            result += segment_wildcard_regexp(options);
            result += ')';
        } else if (part.type == PartType::full_wildcard) {
            // A bare "*" is written only where it cannot be read as the modifier of what precedes
            // it: at the start, after fixed text or a modified part, inside braces or after a
            // prefix. A named full wildcard always gets "(.*)", because ":id*" means a repeated
            // segment.
            if (!custom_name && (previous == nullptr || previous->type == PartType::fixed_text ||
                                 previous->modifier != Modifier::none || grouping || !part.prefix.empty())) {
                result += '*';
            } else {
                result += '(';
                result += full_wildcard_regexp;
                result += ')';
            }
        }
        // A suffix whose first code point could continue the name gets a leading backslash. Name
        // "id" with suffix "x" gives "{:id\x}", not a name "idx".
        if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
            is_valid_name_code_point(first_code_point(part.suffix), false)) {
            result += '\\';
        }
        result += escape_pattern_string(part.suffix);
        if (grouping) result += '}';
        result += modifier_string(part.modifier);
    }
    return result;
}

}  // namespace url::detail
