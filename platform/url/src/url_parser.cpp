/*
 * Parses URL text with a state machine that walks the prepared input one byte at a time and writes
 * the parts straight into a Url. Machine keeps a position, the current state and a buffer that
 * gathers the scheme, credentials, host, port or path segment being read. Each state method reads
 * c(), may switch state_, and often steps pointer_ back by one so that, after run() moves forward
 * again, the new state reads the same byte. parse starts at scheme_start on trimmed input with an
 * optional base. parse_with_override starts at a given state on an existing Url, with no base and
 * no trimming, and several states end early through stop() when overriding.
 */
#include "url_parser.hpp"

#include <cstddef>

#include "ascii.hpp"
#include "host_parser.hpp"
#include "percent_encoding.hpp"
#include "text/utf8.hpp"

namespace url::detail {

namespace {

// Returned by c() past the end; it cannot clash with a real byte, which c() yields as 0 to 255.
constexpr int eof = -1;

// Exactly two bytes, an ASCII letter then ':' or '|': "C|" passes, "C:/" does not because of its
// size.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

// The drive letter must end the text or be followed by '/', '\\', '?' or '#': "C:/x" and "C:"
// pass, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// A serialised path whose first segment is a drive letter such as "C:".
bool first_segment_is_normalized_drive_letter(std::string_view path) {
    // Only ':' counts here, because path() turns a first-segment "C|" into "C:" before it is
    // stored.
    return path.size() >= 3 && path[0] == '/' && is_ascii_alpha(static_cast<unsigned char>(path[1])) &&
           path[2] == ':' && (path.size() == 3 || path[3] == '/');
}

// The case-blind compare also accepts "%2E".
bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

// Any mix of a literal and a percent-encoded dot counts, so ".%2E" is a double-dot segment.
bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
           equals_ignoring_ascii_case(s, "%2e%2e");
}

// Input as the state machine sees it: a scalar value string without tabs
// and newlines, and, for a fresh URL, without C0 controls and spaces at
// either end.
std::string prepare_input(std::string_view input, bool trim) {
    // parse passes true and parse_with_override passes false, so setter input keeps its edge
    // bytes.
    if (trim) {
        while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.front()))) {
            input.remove_prefix(1);
        }
        while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.back()))) {
            input.remove_suffix(1);
        }
    }
    std::string out;
    out.reserve(input.size());
    // Tracks whether every kept byte is below 0x80, so pure ASCII input skips text::lossy_utf8.
    bool ascii = true;
    for (char c : input) {
        if (is_ascii_tab_or_newline(static_cast<unsigned char>(c))) continue;
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        out += c;
    }
    return ascii ? out : text::lossy_utf8(out);
}

}  // namespace

// These schemes make backslash a path separator, require a non-empty host and pick the special
// query encode set.
bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// Holds all parser state for one run; url_ is written in place, so on failure it is left partly
// changed.
class UrlParser::Machine {
public:
    // size_ reads input_ after the move, which relies on input_ being declared before size_.
    // special_ starts from url_'s existing scheme, which matters for overrides.
    Machine(std::string input, const Url* base, Url& url, std::optional<State> state_override)
        : input_(std::move(input)),
          size_(static_cast<std::ptrdiff_t>(input_.size())),
          base_(base),
          url_(url),
          override_(state_override),
          state_(state_override.value_or(State::scheme_start)),
          special_(is_special_scheme(url_.scheme_)) {}

    // The byte at pointer_ == size_ is handed to the states as eof; if a state steps back there,
    // the next state sees eof again. The loop ends on an error, after stop(), or once a state has
    // handled eof without stepping back.
    result::Status<Failure> run() {
        for (;;) {
            auto step = run_state();
            if (!step) return step;
            if (returned_ || pointer_ >= size_) return result::ok_unit;
            ++pointer_;
        }
    }

private:
    using Step = result::Status<Failure>;

    int c() const { return pointer_ < size_ ? static_cast<unsigned char>(input_[pointer_]) : eof; }
    // The rest of the input starting at the current byte.
    std::string_view from_pointer() const { return std::string_view(input_).substr(pointer_); }
    // Looks past the current byte: at pointer 0 of "//x" the text checked is "/x", so
    // remaining_starts_with("/") is true.
    bool remaining_starts_with(std::string_view s) const {
        return pointer_ < size_ && from_pointer().substr(1).starts_with(s);
    }
    // The scheme changes only in a few places, and it is asked about for
    // nearly every code point.
    bool special() const { return special_; }
    // Changing url_.scheme_ anywhere else would leave special_ stale.
    void set_scheme(std::string scheme) {
        url_.scheme_ = std::move(scheme);
        special_ = is_special_scheme(url_.scheme_);
    }
    bool is_path_separator(int ch) const { return ch == '/' || (special() && ch == '\\'); }
    bool ends_authority(int ch) const { return ch == eof || ch == '?' || ch == '#' || is_path_separator(ch); }
    bool includes_credentials() const { return !url_.username_.empty() || !url_.password_.empty(); }
    // Sets returned_, so run() returns success after this step even with input left.
    Step stop() {
        returned_ = true;
        return result::ok_unit;
    }
    static Step fail(Failure f) { return result::err(f); }

    // Cuts at the last '/': "/a/b" becomes "/a" and "/a" becomes "". A file path of exactly "/C:"
    // is kept whole so the drive letter survives "..".
    void shorten_path() {
        std::string& path = url_.path_;
        if (url_.scheme_ == "file" && path.size() == 3 && first_segment_is_normalized_drive_letter(path)) return;
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) path.resize(slash);
    }
    void copy_authority_from_base() {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
    }
    // The query becomes an empty string rather than none, so a bare "?" still leaves a query.
    void start_query() {
        url_.query_.emplace();
        state_ = State::query;
    }
    void start_fragment() {
        url_.fragment_.emplace();
        state_ = State::fragment;
    }

    // host and hostname share one method; host() tells them apart through override_.
    Step run_state() {
        switch (state_) {
            case State::scheme_start: return scheme_start();
            case State::scheme: return scheme();
            case State::no_scheme: return no_scheme();
            case State::special_relative_or_authority: return special_relative_or_authority();
            case State::path_or_authority: return path_or_authority();
            case State::relative: return relative();
            case State::relative_slash: return relative_slash();
            case State::special_authority_slashes: return special_authority_slashes();
            case State::special_authority_ignore_slashes: return special_authority_ignore_slashes();
            case State::authority: return authority();
            case State::host:
            case State::hostname: return host();
            case State::port: return port();
            case State::file: return file();
            case State::file_slash: return file_slash();
            case State::file_host: return file_host();
            case State::path_start: return path_start();
            case State::path: return path();
            case State::opaque_path: return opaque_path();
            case State::query: return query();
            case State::fragment: return fragment();
        }
        // Reached only for a value outside the enumerators.
        return result::ok_unit;
    }

    // Without an override, a first byte that is not a letter means a relative reference; stepping
    // back makes no_scheme read that same byte.
    Step scheme_start() {
        if (c() != eof && is_ascii_alpha(static_cast<unsigned char>(c()))) {
            buffer_ += to_ascii_lower(static_cast<char>(c()));
            state_ = State::scheme;
        } else if (!override_) {
            state_ = State::no_scheme;
            --pointer_;
        } else {
            return fail(Failure::invalid_scheme);
        }
        return result::ok_unit;
    }

    Step scheme() {
        const int ch = c();
        if (ch != eof && (is_ascii_alphanumeric(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.')) {
            buffer_ += to_ascii_lower(static_cast<char>(ch));
            return result::ok_unit;
        }
        if (ch != ':') {
            if (override_) return fail(Failure::invalid_scheme);
            // Not a scheme after all: start over without one.
            buffer_.clear();
            state_ = State::no_scheme;
            pointer_ = -1;
            return result::ok_unit;
        }
        // A setter that would switch between special and non-special, give file to a URL with
        // credentials or a port, or change a file URL with an empty host ends with success and
        // leaves the URL as it was.
        if (override_) {
            if (special() != is_special_scheme(buffer_)) return stop();
            if ((includes_credentials() || url_.port_) && buffer_ == "file") return stop();
            if (url_.scheme_ == "file" && url_.host_ && url_.host_->empty()) return stop();
        }
        set_scheme(std::move(buffer_));
        buffer_.clear();
        if (override_) {
            // Switching from http to https with port 443 drops the port as now being the default.
            if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
            return stop();
        }
        if (url_.scheme_ == "file") {
            state_ = State::file;
        } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state_ = State::special_relative_or_authority;
        } else if (special()) {
            state_ = State::special_authority_slashes;
        } else if (remaining_starts_with("/")) {
            state_ = State::path_or_authority;
            ++pointer_;
        } else {
            // Anything else, as in "mailto:x", gets an opaque path built by opaque_path().
            url_.opaque_path_ = true;
            url_.path_.clear();
            state_ = State::opaque_path;
        }
        return result::ok_unit;
    }

    Step no_scheme() {
        if (base_ == nullptr) return fail(Failure::relative_without_base);
        // Against a base with an opaque path only a fragment such as "#x" is allowed.
        if (base_->opaque_path_ && c() != '#') return fail(Failure::relative_with_opaque_base);
        if (base_->opaque_path_) {
            set_scheme(base_->scheme_);
            url_.opaque_path_ = true;
            url_.path_ = base_->path_;
            url_.query_ = base_->query_;
            start_fragment();
        } else {
            state_ = base_->scheme_ != "file" ? State::relative : State::file;
            --pointer_;
        }
        return result::ok_unit;
    }

    Step special_relative_or_authority() {
        // Two slashes after a scheme equal to the base's start an authority; otherwise the rest is
        // resolved against the base.
        if (c() == '/' && remaining_starts_with("/")) {
            state_ = State::special_authority_ignore_slashes;
            ++pointer_;
        } else {
            state_ = State::relative;
            --pointer_;
        }
        return result::ok_unit;
    }

    Step path_or_authority() {
        if (c() == '/') {
            state_ = State::authority;
        } else {
            state_ = State::path;
            --pointer_;
        }
        return result::ok_unit;
    }

    // A slash leads to relative_slash; anything else inherits the base's authority, path and
    // query, then "?" or "#" replace the tail, and any other byte drops the base query and last
    // segment and is read again as path.
    Step relative() {
        set_scheme(base_->scheme_);
        const int ch = c();
        if (is_path_separator(ch)) {
            state_ = State::relative_slash;
            return result::ok_unit;
        }
        copy_authority_from_base();
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (ch == '?') {
            start_query();
        } else if (ch == '#') {
            start_fragment();
        } else if (ch != eof) {
            url_.query_.reset();
            shorten_path();
            state_ = State::path;
            --pointer_;
        }
        return result::ok_unit;
    }

    Step relative_slash() {
        const int ch = c();
        // For special schemes '\\' counts like '/', so "\\\\h" also starts an authority.
        if (special() && (ch == '/' || ch == '\\')) {
            state_ = State::special_authority_ignore_slashes;
        } else if (ch == '/') {
            state_ = State::authority;
        } else {
            // A single slash keeps the base's authority and starts a new path from this byte.
            copy_authority_from_base();
            state_ = State::path;
            --pointer_;
        }
        return result::ok_unit;
    }

    // Expects "//"; with anything else it still moves on, stepping back so the byte is read again.
    Step special_authority_slashes() {
        if (c() == '/' && remaining_starts_with("/")) {
            ++pointer_;
        } else {
            --pointer_;
        }
        state_ = State::special_authority_ignore_slashes;
        return result::ok_unit;
    }

    // Skips any number of slashes and backslashes before the authority.
    Step special_authority_ignore_slashes() {
        if (c() != '/' && c() != '\\') {
            state_ = State::authority;
            --pointer_;
        }
        return result::ok_unit;
    }

    // Called at each '@'. Every '@' after the first joins the userinfo as "%40" in front of the
    // text before it; the first ':' ever seen switches from username to password, and later colons
    // are encoded into the password.
    void take_credentials_from_buffer() {
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (unsigned char ch : buffer_) {
            if (ch == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            percent_encode_append(password_token_seen_ ? url_.password_ : url_.username_, ch, userinfo_set);
        }
        buffer_.clear();
    }

    // The buffer holds text since the last '@'. At the end of the authority, pointer_ moves back
    // by the buffer size plus one: for "u@h/" it lands on '@', and the next step reads 'h' in
    // host().
    Step authority() {
        const int ch = c();
        if (ch == '@') {
            take_credentials_from_buffer();
        } else if (ends_authority(ch)) {
            // "u@" followed by nothing fails.
            if (at_sign_seen_ && buffer_.empty()) return fail(Failure::credentials_without_host);
            pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::host;
        } else {
            buffer_ += static_cast<char>(ch);
        }
        return result::ok_unit;
    }

    // The second argument is true when the scheme is not special; a host parse error is passed up
    // unchanged.
    Step set_host_from_buffer() {
        auto host = parse_host(buffer_, !special());
        if (!host) return result::err(host.error());
        url_.host_ = std::move(*host);
        buffer_.clear();
        return result::ok_unit;
    }

    // A ':' inside brackets is part of an IPv6 literal, not the port separator.
    Step host() {
        const int ch = c();
        // Setting the host of a file URL is handled by file_host(), which reads the same byte.
        if (override_ && url_.scheme_ == "file") {
            --pointer_;
            state_ = State::file_host;
        } else if (ch == ':' && !inside_brackets_) {
            if (buffer_.empty()) return fail(Failure::missing_host);
            // A hostname setter may not carry a port.
            if (override_ == State::hostname) return fail(Failure::rejected_by_setter);
            if (auto set = set_host_from_buffer(); !set) return set;
            state_ = State::port;
        } else if (ends_authority(ch)) {
            --pointer_;
            if (special() && buffer_.empty()) return fail(Failure::missing_host);
            // A setter cannot empty the host while credentials or a port remain.
            if (override_ && buffer_.empty() && (includes_credentials() || url_.port_)) {
                return fail(Failure::rejected_by_setter);
            }
            if (auto set = set_host_from_buffer(); !set) return set;
            state_ = State::path_start;
            if (override_) return stop();
        } else {
            if (ch == '[') inside_brackets_ = true;
            if (ch == ']') inside_brackets_ = false;
            buffer_ += static_cast<char>(ch);
        }
        return result::ok_unit;
    }

    // Digits gather in the buffer; anything else ends the port.
    Step port() {
        const int ch = c();
        if (ch != eof && is_ascii_digit(static_cast<unsigned char>(ch))) {
            buffer_ += static_cast<char>(ch);
            return result::ok_unit;
        }
        // With an override, a non-digit ends the port early, so "8080x" sets 8080.
        if (!ends_authority(ch) && !override_) return fail(Failure::invalid_port);
        if (!buffer_.empty()) {
            std::uint32_t value = 0;
            for (char digit : buffer_) {
                // The check after each digit keeps value within 32 bits: "65536" reaches 65536 and
                // fails, "0080" gives 80.
                value = value * 10 + static_cast<std::uint32_t>(digit - '0');
                if (value > 0xFFFF) return fail(Failure::port_out_of_range);
            }
            const auto number = static_cast<std::uint16_t>(value);
            url_.port_ = number == default_port(url_.scheme_) ? std::nullopt : std::optional(number);
            buffer_.clear();
            if (override_) return stop();
        }
        // An override that found no digits fails.
        if (override_) return fail(Failure::rejected_by_setter);
        state_ = State::path_start;
        --pointer_;
        return result::ok_unit;
    }

    // The host starts as an empty string, the form a file URL without host uses.
    Step file() {
        set_scheme("file");
        url_.host_.emplace();
        const int ch = c();
        if (ch == '/' || ch == '\\') {
            state_ = State::file_slash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            url_.path_ = base_->path_;
            url_.query_ = base_->query_;
            if (ch == '?') {
                start_query();
            } else if (ch == '#') {
                start_fragment();
            } else if (ch != eof) {
                url_.query_.reset();
                // A relative input starting with a drive letter, as in "C:/x", discards the base
                // path instead of shortening it.
                if (!starts_with_windows_drive_letter(from_pointer())) {
                    shorten_path();
                } else {
                    url_.path_.clear();
                }
                state_ = State::path;
                --pointer_;
            }
        } else {
            state_ = State::path;
            --pointer_;
        }
        return result::ok_unit;
    }

    // A second slash starts a host; one slash means a path, which keeps the base's drive letter
    // unless the input brings its own.
    Step file_slash() {
        const int ch = c();
        if (ch == '/' || ch == '\\') {
            state_ = State::file_host;
            return result::ok_unit;
        }
        if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(from_pointer()) &&
                first_segment_is_normalized_drive_letter(base_->path_)) {
                // Copies the base's first three bytes, "/C:".
                url_.path_ += base_->path_.substr(0, 3);
            }
        }
        state_ = State::path;
        --pointer_;
        return result::ok_unit;
    }

    // Gathers bytes up to the first delimiter, then decides whether they are a drive letter, an
    // empty host or a real host.
    Step file_host() {
        const int ch = c();
        if (!(ch == eof || ch == '/' || ch == '\\' || ch == '?' || ch == '#')) {
            buffer_ += static_cast<char>(ch);
            return result::ok_unit;
        }
        --pointer_;
        if (!override_ && is_windows_drive_letter(buffer_)) {
            // The drive letter stays in the buffer and becomes the first segment.
            state_ = State::path;
        } else if (buffer_.empty()) {
            url_.host_.emplace();
            if (override_) return stop();
            state_ = State::path_start;
        } else {
            auto host = parse_host(buffer_, !special());
            if (!host) return result::err(host.error());
            // "localhost" is stored as the empty host.
            if (*host == "localhost") host->clear();
            url_.host_ = std::move(*host);
            if (override_) return stop();
            buffer_.clear();
            state_ = State::path_start;
        }
        return result::ok_unit;
    }

    // For special schemes a leading '/' or '\\' is consumed, any other byte is read again as path.
    Step path_start() {
        const int ch = c();
        if (special()) {
            state_ = State::path;
            if (ch != '/' && ch != '\\') --pointer_;
        } else if (!override_ && ch == '?') {
            start_query();
        } else if (!override_ && ch == '#') {
            start_fragment();
        } else if (ch != eof) {
            state_ = State::path;
            if (ch != '/') --pointer_;
        } else if (override_ && !url_.host_) {
            url_.path_ += '/';
        }
        return result::ok_unit;
    }

    // Each segment gathers percent-encoded in the buffer until a separator, eof, or outside
    // overrides '?' or '#'. Dot segments are dropped and ".." pops a segment; when such a segment
    // is last, a '/' is added: path "/a" with ".." at eof becomes "" then "/".
    Step path() {
        const int ch = c();
        const bool ends_segment = ch == eof || is_path_separator(ch) || (!override_ && (ch == '?' || ch == '#'));
        if (!ends_segment) {
            percent_encode_append(buffer_, static_cast<unsigned char>(ch), path_set);
            return result::ok_unit;
        }
        const bool more_segments_follow = is_path_separator(ch);
        if (is_double_dot_segment(buffer_)) {
            shorten_path();
            if (!more_segments_follow) url_.path_ += '/';
        } else if (is_single_dot_segment(buffer_)) {
            if (!more_segments_follow) url_.path_ += '/';
        } else {
            // The first segment of a file path turns "C|" into "C:".
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
            url_.path_ += '/';
            url_.path_ += buffer_;
        }
        buffer_.clear();
        // The segment is flushed before the query or fragment starts.
        if (ch == '?') start_query();
        if (ch == '#') start_fragment();
        return result::ok_unit;
    }

    Step opaque_path() {
        const int ch = c();
        if (ch == '?') {
            start_query();
        } else if (ch == '#') {
            start_fragment();
        } else if (ch == ' ') {
            // A space right before the query or fragment would be trimmed
            // away when the serialisation is parsed again.
            url_.path_ += (remaining_starts_with("?") || remaining_starts_with("#")) ? "%20" : " ";
        } else if (ch != eof) {
            percent_encode_append(url_.path_, static_cast<unsigned char>(ch), c0_control_set);
        }
        return result::ok_unit;
    }

    // The encode set depends on special(), so the same byte may be escaped in an http query but
    // not in a non-special one.
    Step query() {
        const int ch = c();
        if (!override_ && ch == '#') {
            start_fragment();
        } else if (ch != eof) {
            // UTF-8 has no state, so each byte can be encoded as it comes.
            percent_encode_append(*url_.query_, static_cast<unsigned char>(ch),
                                  special() ? special_query_set : query_set);
        }
        return result::ok_unit;
    }

    Step fragment() {
        if (c() != eof) percent_encode_append(*url_.fragment_, static_cast<unsigned char>(c()), fragment_set);
        return result::ok_unit;
    }

    // The prepared input, owned here so from_pointer() views stay valid.
    std::string input_;
    std::ptrdiff_t size_;
    const Url* base_;
    Url& url_;
    std::optional<State> override_;
    State state_;
    bool special_;
    // Shared by the states; each state that finishes with it clears it before the next one starts.
    std::string buffer_;
    // Signed, because scheme() sets -1 and many states step back from 0 to -1.
    std::ptrdiff_t pointer_ = 0;
    // Set at the first '@' so later ones are encoded as "%40".
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    // Set by stop(); tells run() to end after the current step.
    bool returned_ = false;
};

// A fresh Url, filled only when the whole run succeeds.
result::Result<Url, Failure> UrlParser::parse(std::string_view input, const Url* base) {
    Url url;
    Machine machine(prepare_input(input, true), base, url, std::nullopt);
    if (auto status = machine.run(); !status) return result::err(status.error());
    return url;
}

// No base and no trimming; url keeps whatever the run wrote even on failure.
result::Status<Failure> UrlParser::parse_with_override(Url& url, std::string_view input, State state) {
    Machine machine(prepare_input(input, false), nullptr, url, state);
    return machine.run();
}

}  // namespace url::detail
