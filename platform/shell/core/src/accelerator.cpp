#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "shell/menu.hpp"

namespace shell {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::optional<unsigned> modifier_of(std::string_view token) {
    const std::string t = lower(token);
    if (t == "ctrl" || t == "control" || t == "cmdorctrl" || t == "commandorcontrol") return Accelerator::Control;
    if (t == "shift") return Accelerator::Shift;
    if (t == "alt" || t == "option") return Accelerator::Alt;
    if (t == "super" || t == "meta") return Accelerator::Super;
    return std::nullopt;
}

constexpr std::array<std::string_view, 19> named_keys{
    "Enter", "Tab",    "Space", "Backspace", "Delete", "Escape", "Insert", "Home",  "End",   "PageUp",
    "PageDown", "Up",  "Down",  "Left",      "Right",  "Plus",   "Minus",  "Comma", "Period"};

std::optional<std::string> key_of(std::string_view token) {
    if (token.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(token[0]);
        if (std::isgraph(c) && c != '+') return std::string(1, static_cast<char>(std::toupper(c)));
        return std::nullopt;
    }
    const std::string t = lower(token);
    if (t.size() >= 2 && t[0] == 'f' && std::all_of(t.begin() + 1, t.end(), ::isdigit) && t.size() <= 3) {
        const int n = std::stoi(t.substr(1));
        if (n >= 1 && n <= 24 && t[1] != '0') return "F" + std::to_string(n);
        return std::nullopt;
    }
    for (auto name : named_keys) {
        if (lower(name) == t) return std::string(name);
    }
    return std::nullopt;
}

}  // namespace

Result<Accelerator> Accelerator::parse(std::string_view text) {
    Accelerator accelerator;
    std::optional<std::string> key;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        const std::string_view token = text.substr(start, plus == std::string_view::npos ? plus : plus - start);
        const bool last = plus == std::string_view::npos;
        if (token.empty()) return fail("empty part in shortcut \"" + std::string(text) + "\"");
        if (last) {
            key = key_of(token);
            if (!key) return fail("unknown key \"" + std::string(token) + "\" in shortcut \"" + std::string(text) + "\"");
            break;
        }
        const auto modifier = modifier_of(token);
        if (!modifier) {
            return fail("unknown modifier \"" + std::string(token) + "\" in shortcut \"" + std::string(text) + "\"");
        }
        accelerator.modifiers |= *modifier;
        start = plus + 1;
    }
    accelerator.key = std::move(*key);
    return accelerator;
}

}  // namespace shell
