#include "shell/bridge/request.hpp"

#include "shell/bridge/answer.hpp"

namespace shell {
namespace {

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

}  // namespace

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

result::Result<Request, RequestError> parse_request(std::string_view text) {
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
    Request request{call_id, cmd->get<std::string>(), nlohmann::json::object()};
    if (payload != json.end() && bytes != json.end()) return malformed(call_id, "both a payload and bytes");
    if (bytes != json.end()) {
        auto decoded = bytes->is_string() ? decode_base64(bytes->get_ref<const std::string&>()) : std::nullopt;
        if (!decoded) return malformed(call_id, "the bytes are not base64");
        request.payload = std::move(*decoded);
    } else if (payload != json.end()) {
        request.payload = std::move(*payload);
    }
    return request;
}

}  // namespace shell
