// url-probe: the URL library behind a JSON-lines interface, for tests and
// for conformance runs against the web platform's public URL test data.
//
//   url-probe parse    {"input": "...", "base": "..." | null}  -> the URL's getters, or {"failure": true}
//   url-probe toascii  {"input": "..."}                        -> {"output": "..." | null}
//   url-probe match    {"pattern": "...", "input": "..."}      -> {"match": bool}, or {"error": "..."}
//
// One line out for every line in; a line that is no usable JSON object
// answers {"error": "..."}.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json_lines.hpp"
#include "url/host.hpp"
#include "url/url.hpp"
#include "url/url_pattern.hpp"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// ordered_json keeps keys in insertion order, so answers print their members in the order written
// here.
ordered_json error_line(std::string_view text) { return ordered_json{{"error", text}}; }

// Returns none both for a missing key and for a value of another type; callers answer both with
// the same error.
std::optional<std::string> string_member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

ordered_json url_getters(const url::Url& u) {
    return ordered_json{
        {"href", u.href()},         {"origin", u.origin()},     {"protocol", u.protocol()},
        {"username", u.username()}, {"password", u.password()}, {"host", u.host()},
        {"hostname", u.hostname()}, {"port", u.port()},         {"pathname", u.pathname()},
        {"search", u.search()},     {"hash", u.hash()},
    };
}

// An absent or null base means the input must be absolute. A base that fails to parse answers
// {"failure": true}, the same as an input that fails.
ordered_json answer_parse(const json& request) {
    const auto input = string_member(request, "input");
    if (!input) return error_line("\"input\" must be a string");
    std::optional<url::Url> base;
    if (const auto it = request.find("base"); it != request.end() && !it->is_null()) {
        if (!it->is_string()) return error_line("\"base\" must be a string or null");
        auto parsed_base = url::Url::parse(it->get<std::string>());
        if (!parsed_base) return ordered_json{{"failure", true}};
        base = std::move(*parsed_base);
    }
    auto parsed = url::Url::parse(*input, base ? &*base : nullptr);
    if (!parsed) return ordered_json{{"failure", true}};
    return url_getters(*parsed);
}

// Answers with a JSON null when the host parser fails on the input.
ordered_json answer_toascii(const json& request) {
    const auto input = string_member(request, "input");
    if (!input) return error_line("\"input\" must be a string");
    const auto host = url::domain_to_ascii_host(*input);
    return ordered_json{{"output", host ? ordered_json(*host) : ordered_json(nullptr)}};
}

// A pattern that fails to parse answers with its error description. An input that is no URL is not
// an error and simply answers {"match": false}.
ordered_json answer_match(const json& request) {
    const auto pattern_text = string_member(request, "pattern");
    const auto input = string_member(request, "input");
    if (!pattern_text || !input) return error_line("\"pattern\" and \"input\" must be strings");
    auto pattern = url::UrlPattern::parse(*pattern_text);
    if (!pattern) return error_line(pattern.error().description);
    auto parsed = url::Url::parse(*input);
    return ordered_json{{"match", parsed && pattern->test(*parsed)}};
}

using Handler = ordered_json (*)(const json&);

std::optional<Handler> handler_for(std::string_view command) {
    if (command == "parse") return answer_parse;
    if (command == "toascii") return answer_toascii;
    if (command == "match") return answer_match;
    return std::nullopt;
}

}  // namespace

// Exits with 2 on a wrong argument count or an unknown command, before any input is read.
int main(int argc, char** argv) {
    const auto handler = argc == 2 ? handler_for(argv[1]) : std::nullopt;
    if (!handler) {
        std::cerr << "usage: url-probe parse|toascii|match < json-lines\n";
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        // Lines made only of spaces, tabs and CRs are skipped and get no answer line.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // With exceptions disabled, invalid JSON yields a discarded value instead of throwing.
        // is_object() rejects that value, so the line is answered "not a JSON object".
        const json request = json::parse(url_probe::replace_lone_surrogate_escapes(line), nullptr, false);
        const ordered_json answer = request.is_object() ? (*handler)(request) : error_line("not a JSON object");
        // Compact output keeps each answer on one line. Non-ASCII is written as UTF-8 rather than
        // escaped, and invalid UTF-8 in strings is replaced with U+FFFD instead of throwing.
        std::cout << answer.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    }
    return 0;
}
