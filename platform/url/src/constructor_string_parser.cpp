/*
 * Splits a URL pattern constructor string into its components with a state machine over its
 * tokens. The input is tokenized leniently, and run() walks the tokens. Each state watches for the
 * delimiter that ends its component: ':' after the protocol, '@', ':' before a port, '/', '?' or
 * '#'. change_state then stores the text from the component's first token up to the current one.
 * Rewinds let a state scan ahead and restart the component from its start in another state. Tokens
 * inside "{...}" never end a component, and skipped components receive defaults.
 */
#include "constructor_string_parser.hpp"

#include <vector>

#include "pattern_tokenizer.hpp"

namespace url::detail {

namespace {

// init and authority scan ahead without owning a component; done stops the loop.
enum class ParserState { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

// Returns none for init, authority and done, so change_state stores no text when leaving them.
std::optional<Component> component_of(ParserState state) {
    switch (state) {
        case ParserState::protocol: return Component::protocol;
        case ParserState::username: return Component::username;
        case ParserState::password: return Component::password;
        case ParserState::hostname: return Component::hostname;
        case ParserState::port: return Component::port;
        case ParserState::pathname: return Component::pathname;
        case ParserState::search: return Component::search;
        case ParserState::hash: return Component::hash;
        default: return std::nullopt;
    }
}

// True when state equals any of the listed states, via a fold over ||.
template <class... States>
bool is_one_of(ParserState state, States... states) {
    return ((state == states) || ...);
}

// Token indexes are code-point offsets into input_. input_ must stay declared before tokens_,
// because tokens_ is initialised by tokenizing the already moved-in input_.
class ConstructorStringParser {
public:
    ConstructorStringParser(std::u32string input, const SpecialSchemeTest& matches_special_scheme)
        : input_(std::move(input)),
          tokens_(std::move(*tokenize(input_, TokenizePolicy::lenient))),
          matches_special_scheme_(matches_special_scheme) {}

    // Each pass resets token_increment_ to 1. change_state and rewind set it to 0, so the loop's
    // increment does not skip the token they positioned the parser on.
    result::Result<PatternInit, std::string> run() {
        while (token_index_ < tokens_.size()) {
            token_increment_ = 1;
            if (tokens_[token_index_].type == TokenType::end) {
                // Reaching the end in init means no protocol ':' was found. The parser rewinds to
                // the first token and chooses the component from it.
                if (state_ == ParserState::init) {
                    // No protocol terminator: a relative pattern.
                    rewind();
                    // "#f" starts a hash-only pattern and "?q" a search-only one, each skipping
                    // its delimiter. Anything else is a pathname with skip 0, so a leading '/'
                    // stays in it.
                    if (is_hash_prefix()) {
                        change_state(ParserState::hash, 1);
                    } else if (is_search_prefix()) {
                        change_state(ParserState::search, 1);
                    } else {
                        change_state(ParserState::pathname, 0);
                    }
                    token_index_ += token_increment_;
                    continue;
                }
                if (state_ == ParserState::authority) {
                    // No '@': no user name or password either.
                    rewind_and_set_state(ParserState::hostname);
                    token_index_ += token_increment_;
                    continue;
                }
                // Any other state at the end stores its component text, which runs up to the end
                // token.
                change_state(ParserState::done, 0);
                break;
            }
            if (is_group_open()) {
                // Component boundaries never lie inside "{...}".
                ++group_depth_;
                token_index_ += token_increment_;
                continue;
            }
            // Inside a group, tokens are skipped without run_state. A closing brace decrements the
            // depth and then reaches run_state, where it matches no delimiter because it is not a
            // character token.
            if (group_depth_ > 0) {
                if (is_group_close()) {
                    --group_depth_;
                } else {
                    token_index_ += token_increment_;
                    continue;
                }
            }
            // Only leave_protocol can fail, when the special-scheme test reports an error.
            if (auto step = run_state(); !step) return result::err(step.error());
            token_index_ += token_increment_;
        }
        if (result_[index(Component::hostname)] && !result_[index(Component::port)]) {
            // A pattern that names a host and no port means the default port.
            result_[index(Component::port)] = "";
        }
        return std::move(result_);
    }

private:
    static std::size_t index(Component c) { return static_cast<std::size_t>(c); }
    std::optional<std::string>& result(Component c) { return result_[index(c)]; }

    // Examines the current token for the current state's delimiter. Only literal character tokens
    // count, so names, wildcards and groups never move the parser between components.
    result::Status<std::string> run_state() {
        switch (state_) {
            case ParserState::init:
                if (is_non_special_pattern_char(token_index_, U":")) rewind_and_set_state(ParserState::protocol);
                break;
            case ParserState::protocol:
                if (is_non_special_pattern_char(token_index_, U":")) return leave_protocol();
                break;
            case ParserState::authority:
                // The authority is scanned ahead. '@' means user info is present, so the parser
                // rewinds to read it as username. A '/', '?' or '#' reached first means there is
                // none, so the parser rewinds to read a hostname.
                if (is_non_special_pattern_char(token_index_, U"@")) {
                    rewind_and_set_state(ParserState::username);
                } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
                    rewind_and_set_state(ParserState::hostname);
                }
                break;
            case ParserState::username:
                // skip 1 keeps the ':' or '@' delimiter out of both the component just stored and
                // the next one.
                if (is_non_special_pattern_char(token_index_, U":")) {
                    change_state(ParserState::password, 1);
                } else if (is_non_special_pattern_char(token_index_, U"@")) {
                    change_state(ParserState::hostname, 1);
                }
                break;
            case ParserState::password:
                if (is_non_special_pattern_char(token_index_, U"@")) change_state(ParserState::hostname, 1);
                break;
            case ParserState::hostname: hostname_state(); break;
            case ParserState::port:
                if (is_pathname_start()) {
                    change_state(ParserState::pathname, 0);
                } else {
                    leave_for_search_or_hash();
                }
                break;
            case ParserState::pathname: leave_for_search_or_hash(); break;
            case ParserState::search:
                if (is_hash_prefix()) change_state(ParserState::hash, 1);
                break;
            case ParserState::hash:
            case ParserState::done: break;
        }
        return result::ok_unit;
    }

    // The protocol text is the current component. "://" moves to authority skipping three tokens.
    // A special scheme without "//", such as "http:example.com", still goes to authority, skipping
    // only ':'. Anything else, such as "data:text", goes straight to pathname.
    result::Status<std::string> leave_protocol() {
        auto special = matches_special_scheme_(make_component_string());
        if (!special) return result::err(special.error());
        protocol_matches_special_scheme_ = *special;
        ParserState next = ParserState::pathname;
        std::size_t skip = 1;
        if (is_non_special_pattern_char(token_index_ + 1, U"/") &&
            is_non_special_pattern_char(token_index_ + 2, U"/")) {
            next = ParserState::authority;
            skip = 3;
        } else if (protocol_matches_special_scheme_) {
            next = ParserState::authority;
        }
        change_state(next, skip);
        return result::ok_unit;
    }

    void hostname_state() {
        if (is_non_special_pattern_char(token_index_, U"[")) {
            ++ipv6_bracket_depth_;
        } else if (is_non_special_pattern_char(token_index_, U"]")) {
            --ipv6_bracket_depth_;
        } else if (is_non_special_pattern_char(token_index_, U":") && ipv6_bracket_depth_ == 0) {
            change_state(ParserState::port, 1);
        } else if (is_pathname_start()) {
            change_state(ParserState::pathname, 0);
        } else {
            leave_for_search_or_hash();
        }
    }

    void leave_for_search_or_hash() {
        if (is_search_prefix()) {
            change_state(ParserState::search, 1);
        } else if (is_hash_prefix()) {
            change_state(ParserState::hash, 1);
        }
    }

    // Order matters: the leaving state's text is stored first, then defaults fill components the
    // jump passed over, and only then does the component start move past the skipped tokens.
    void change_state(ParserState new_state, std::size_t skip) {
        using S = ParserState;
        if (const auto component = component_of(state_)) result(*component) = make_component_string();
        if (state_ != S::init && new_state != S::done) {
            if (is_one_of(state_, S::protocol, S::authority, S::username, S::password) &&
                is_one_of(new_state, S::port, S::pathname, S::search, S::hash) && !result(Component::hostname)) {
                result(Component::hostname) = "";
            }
            if (is_one_of(state_, S::protocol, S::authority, S::username, S::password, S::hostname, S::port) &&
                is_one_of(new_state, S::search, S::hash) && !result(Component::pathname)) {
                result(Component::pathname) = protocol_matches_special_scheme_ ? "/" : "";
            }
            if (is_one_of(state_, S::protocol, S::authority, S::username, S::password, S::hostname, S::port,
                          S::pathname) &&
                new_state == S::hash && !result(Component::search)) {
                result(Component::search) = "";
            }
        }
        state_ = new_state;
        token_index_ += skip;
        component_start_ = token_index_;
        token_increment_ = 0;
    }

    // Moves back to the current component's first token, which is then re-examined, usually under
    // a new state set by rewind_and_set_state.
    void rewind() {
        token_index_ = component_start_;
        token_increment_ = 0;
    }
    void rewind_and_set_state(ParserState state) {
        rewind();
        state_ = state;
    }

    // Indexes past the end read the last token. This lets look-ahead such as token_index_ + 2 run
    // off the end without bounds checks at the call sites.
    const Token& safe_token(std::size_t i) const { return i < tokens_.size() ? tokens_[i] : tokens_.back(); }

    bool is_non_special_pattern_char(std::size_t i, std::u32string_view value) const {
        const Token& token = safe_token(i);
        return token.value == value && (token.type == TokenType::character ||
                                        token.type == TokenType::escaped_character ||
                                        token.type == TokenType::invalid_character);
    }
    bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, U"/"); }
    bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, U"#"); }
    // A '?' that is not a character token still starts the search at the first token, or after a
    // plain character as in "/foo?x". After a name, regexp, close or asterisk token, as in
    // "/:id?", it is a modifier.
    bool is_search_prefix() const {
        if (is_non_special_pattern_char(token_index_, U"?")) return true;
        if (tokens_[token_index_].value != U"?") return false;
        if (token_index_ == 0) return true;
        // "?" after a group is its modifier, not the start of the query.
        const TokenType previous = safe_token(token_index_ - 1).type;
        return previous != TokenType::name && previous != TokenType::regexp && previous != TokenType::close &&
               previous != TokenType::asterisk;
    }
    bool is_group_open() const { return tokens_[token_index_].type == TokenType::open; }
    bool is_group_close() const { return tokens_[token_index_].type == TokenType::close; }

    std::string make_component_string() const {
        const std::size_t start = safe_token(component_start_).index;
        const std::size_t end = tokens_[token_index_].index;
        if (end < start) return std::string();
        return to_utf8(std::u32string_view(input_).substr(start, end - start));
    }

    std::u32string input_;
    std::vector<Token> tokens_;
    // A reference to the caller's test, which must outlive the parser. parse_constructor_string
    // uses the parser within one expression.
    const SpecialSchemeTest& matches_special_scheme_;
    PatternInit result_;
    std::size_t component_start_ = 0;
    std::size_t token_index_ = 0;
    std::size_t token_increment_ = 1;
    int group_depth_ = 0;
    int ipv6_bracket_depth_ = 0;
    // Set in leave_protocol and read later when choosing the default pathname.
    bool protocol_matches_special_scheme_ = false;
    ParserState state_ = ParserState::init;
};

}  // namespace

// Works on code points so token offsets count characters rather than bytes; the component strings
// come back as UTF-8.
result::Result<PatternInit, std::string> parse_constructor_string(std::string_view input,
                                                                  const SpecialSchemeTest& matches_special_scheme) {
    return ConstructorStringParser(to_code_points(input), matches_special_scheme).run();
}

}  // namespace url::detail
