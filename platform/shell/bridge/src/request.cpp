/*
 * Reads bridge requests in two ways. read_request_head follows the parser's SAX events for only
 * "id" and "cmd" and stops as soon as both are known. parse_request first rejects text nested
 * deeper than kMaxRequestDepth, then parses all of it, and takes either a JSON "payload" or base64
 * "bytes", never both. Each failure is a RequestError that carries the call id once it is known
 * and "null" before that.
 */
#include "shell/bridge/request.hpp"

#include <optional>

#include "shell/bridge/answer.hpp"

namespace shell {
namespace {

// Counts brackets outside strings, where backslash escapes are skipped, so deep nesting is refused
// before the parser recurses. With limit 2, "[[[" is refused at the third bracket. A stray closer
// never takes the depth below zero.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// Covers the standard alphabet. '=', '-', '_', whitespace and anything else give -1.
int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

result::Err<RequestError> malformed(std::string call_id, std::string what) {
    return result::err(RequestError{std::move(call_id), "Malformed bridge request: " + what});
}

// Follows the parser's events through the top-level object and keeps the
// values of "id" and "cmd"; every other value passes without being built.
class HeadReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    // reading remains only when no event stopped the parse.
    enum class Outcome { reading, complete, not_an_object, bad_id, bad_command };

    // Returning true keeps the parse going. A scalar nested deeper than the top object's members
    // is skipped without being looked at.
    bool null() override { return nested() || scalar(nlohmann::json()); }
    bool boolean(bool value) override { return nested() || scalar(value); }
    bool number_integer(number_integer_t value) override { return nested() || scalar(value); }
    bool number_unsigned(number_unsigned_t value) override { return nested() || scalar(value); }
    bool number_float(number_float_t value, const string_t&) override { return nested() || scalar(value); }
    bool string(string_t& value) override { return nested() || scalar(std::move(value)); }
    bool binary(binary_t&) override { return nested() || scalar(nlohmann::json()); }
    bool start_object(std::size_t) override { return open(); }
    // A top-level array fails at once; a nested array opens like an object.
    bool start_array(std::size_t) override { return depth_ == 0 ? stop(Outcome::not_an_object) : open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        // Only top-level keys are noted, and the mark is cleared once that member's value is read.
        if (depth_ == 1) member_ = name == "id" ? Member::id : name == "cmd" ? Member::cmd : Member::other;
        return true;
    }
    // Once an id is known, broken text is reported as lacking a command, so the error can carry
    // that id.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return stop(call_id_ ? Outcome::bad_command : Outcome::not_an_object);
    }

    Outcome outcome() const { return outcome_; }
    // After a complete head, or when only the command is missing or wrong.
    const std::optional<std::string>& call_id() const { return call_id_; }
    const std::string& command() const { return command_; }

private:
    enum class Member { none, id, cmd, other };

    // Values inside other values are of no interest.
    bool nested() const { return depth_ > 1; }

    bool stop(Outcome outcome) {
        outcome_ = outcome;
        return false;
    }

    // For a member other than "id" or "cmd", the nested value is skipped until close brings the
    // depth back to 1.
    bool open() {
        // An object or array as the value of "id" or "cmd" is of the wrong type.
        if (depth_ == 1 && member_ == Member::id) return stop(Outcome::bad_id);
        if (depth_ == 1 && member_ == Member::cmd) return stop(Outcome::bad_command);
        ++depth_;
        return true;
    }

    bool close() {
        // Reaching depth 0 means the top object closed before scalar could report completion.
        if (--depth_ > 0) return true;
        // The object ended without both members.
        return stop(!call_id_ ? Outcome::bad_id : Outcome::bad_command);
    }

    // A scalar at depth 0 means the text is a bare value, not an object. The id must be a number
    // or a string, and a second one fails; a second or non-string "cmd" fails too. Once both are
    // seen the parse stops, so {"id":1,"cmd":"x", followed by anything is already complete.
    bool scalar(nlohmann::json value) {
        if (depth_ == 0) return stop(Outcome::not_an_object);
        if (member_ == Member::id) {
            if (!(value.is_number() || value.is_string())) return stop(Outcome::bad_id);
            if (call_id_) return stop(Outcome::bad_id);  // given twice
            call_id_ = compact_json(value);
        } else if (member_ == Member::cmd) {
            if (!value.is_string() || seen_command_) return stop(Outcome::bad_command);
            command_ = value.get<std::string>();
            seen_command_ = true;
        }
        member_ = Member::none;
        return call_id_ && seen_command_ ? stop(Outcome::complete) : true;
    }

    std::size_t depth_ = 0;
    Member member_ = Member::none;
    Outcome outcome_ = Outcome::reading;
    std::optional<std::string> call_id_;
    std::string command_;
    bool seen_command_ = false;
};

}  // namespace

// At most two '=' are removed, and only from a text whose length is a multiple of 4, so unpadded
// text is accepted too. "QQ==" becomes "QQ": two letters, 12 bits, and bits >> 4 gives the one
// byte 65. A remainder of one letter cannot hold a byte and is refused. An '=' anywhere else fails
// in base64_value.
std::optional<Bytes> decode_base64(std::string_view text) {
    // Padding only completes the last group of a padded text.
    if (text.size() % 4 == 0) {
        for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i) text.remove_suffix(1);
    }
    if (text.size() % 4 == 1) return std::nullopt;
    Bytes out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : text) {
        int v = base64_value(c);
        if (v < 0) return std::nullopt;
        // At most 24 bits build up before a full group is emitted and reset.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) out.push_back(static_cast<std::uint8_t>(bits >> 4));
    if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return out;
}

// The parser's return value is ignored; the reader's outcome alone decides the answer.
result::Result<RequestHead, RequestError> read_request_head(std::string_view text) {
    HeadReader reader;
    nlohmann::json::sax_parse(text, &reader);
    switch (reader.outcome()) {
        case HeadReader::Outcome::complete:
            return RequestHead{*reader.call_id(), reader.command()};
        case HeadReader::Outcome::bad_command:
            if (reader.call_id()) return malformed(*reader.call_id(), "no command name");
            // A wrong or missing command with no id yet is reported as lacking the id.
            [[fallthrough]];
        case HeadReader::Outcome::bad_id:
            return malformed("null", "no call id");
        default:
            return malformed("null", "not a JSON object");
    }
}

result::Result<Request, RequestError> parse_request(std::string_view text) {
    // Parsing without exceptions marks bad text as discarded instead of throwing.
    if (nested_deeper_than(text, kMaxRequestDepth)) return malformed("null", "nested too deeply");
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return malformed("null", "not a JSON object");

    auto id = json.find("id");
    if (id == json.end() || !(id->is_number() || id->is_string())) return malformed("null", "no call id");
    std::string call_id = compact_json(*id);

    auto cmd = json.find("cmd");
    if (cmd == json.end() || !cmd->is_string()) return malformed(call_id, "no command name");

    auto payload = json.find("payload");
    auto bytes = json.find("bytes");
    // With neither "payload" nor "bytes" the payload is an empty object.
    Request request{call_id, cmd->get<std::string>(), nlohmann::json::object()};
    if (payload != json.end() && bytes != json.end()) return malformed(call_id, "both a payload and bytes");
    if (bytes != json.end()) {
        // A "bytes" that is not a string counts as undecodable.
        auto decoded = bytes->is_string() ? decode_base64(bytes->get_ref<const std::string&>()) : std::nullopt;
        if (!decoded) return malformed(call_id, "the bytes are not base64");
        request.payload = std::move(*decoded);
    } else if (payload != json.end()) {
        request.payload = std::move(*payload);
    }
    return request;
}

}  // namespace shell
