/*
 * Parses shortcut text such as "Ctrl+Shift+F5" into modifier bits and one key, and maps that key
 * to the keysym name a toolkit expects. Tokens are split at "+". Every token but the last must
 * name a modifier and the last must name a key, both matched without regard to case. Keys are
 * stored in one spelling (upper-case letters, "F" plus a number, the first column of the tables),
 * so keys() can list exactly that set and keysym() can look each one up.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "shell/menu.hpp"

namespace shell {

namespace {

// Casts each char to unsigned char first, since passing a negative char to std::tolower is
// undefined.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Returns the modifier bit for a token in any case, e.g. "CTRL" and "CmdOrCtrl" both give Control;
// anything else is nullopt, which parse() reports as an unknown modifier.
std::optional<unsigned> modifier_of(std::string_view token) {
    const std::string t = lower(token);
    if (t == "ctrl" || t == "control" || t == "cmdorctrl" || t == "commandorcontrol") return Accelerator::Control;
    if (t == "shift") return Accelerator::Shift;
    if (t == "alt" || t == "option") return Accelerator::Alt;
    if (t == "super" || t == "meta") return Accelerator::Super;
    return std::nullopt;
}

using Names = std::pair<std::string_view, std::string_view>;  // the key as stored, its keysym

// Keys named by a word. The first column is both the spelling key_of() matches case-insensitively
// and the form stored in an Accelerator; the second is its keysym. "Plus" lets a shortcut use the
// "+" key, which cannot be written bare.
constexpr std::array<Names, 19> kNamedKeys{{
    {"Enter", "Return"},   {"Tab", "Tab"},     {"Space", "space"},         {"Backspace", "BackSpace"},
    {"Delete", "Delete"},  {"Escape", "Escape"}, {"Insert", "Insert"},     {"Home", "Home"},
    {"End", "End"},        {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"}, {"Up", "Up"},
    {"Down", "Down"},      {"Left", "Left"},   {"Right", "Right"},         {"Plus", "plus"},
    {"Minus", "minus"},    {"Comma", "comma"}, {"Period", "period"},
}};

// Every ASCII punctuation character but "+", which parts a shortcut; a
// toolkit reads a bare ">" after its modifiers as no key at all.
constexpr std::array<Names, 31> kSymbolKeys{{
    {"!", "exclam"},      {"\"", "quotedbl"},    {"#", "numbersign"},  {"$", "dollar"},
    {"%", "percent"},     {"&", "ampersand"},    {"'", "apostrophe"},  {"(", "parenleft"},
    {")", "parenright"},  {"*", "asterisk"},     {",", "comma"},       {"-", "minus"},
    {".", "period"},      {"/", "slash"},        {":", "colon"},       {";", "semicolon"},
    {"<", "less"},        {"=", "equal"},        {">", "greater"},     {"?", "question"},
    {"@", "at"},          {"[", "bracketleft"},  {"\\", "backslash"},  {"]", "bracketright"},
    {"^", "asciicircum"}, {"_", "underscore"},   {"`", "grave"},       {"{", "braceleft"},
    {"|", "bar"},         {"}", "braceright"},   {"~", "asciitilde"},
}};

constexpr int kFunctionKeys = 24;

// Linear search over either table; the first matching stored spelling wins.
std::optional<std::string_view> keysym_in(const auto& table, std::string_view key) {
    for (const auto& [stored, keysym] : table)
        if (stored == key) return keysym;
    return std::nullopt;
}

// Maps a key token to its stored spelling, or to nullopt when it names no key: "a" gives "A",
// "f12" gives "F12", "pageup" gives "PageUp".
std::optional<std::string> key_of(std::string_view token) {
    if (token.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(token[0]);
        if (std::isalnum(c)) return std::string(1, static_cast<char>(std::toupper(c)));
        // A punctuation character is kept as written.
        if (keysym_in(kSymbolKeys, token)) return std::string(token);
        return std::nullopt;
    }
    const std::string t = lower(token);
    // Function keys are "f" followed by one or two digits, so stoi never sees more than two
    // digits.
    if (t.size() >= 2 && t[0] == 'f' && std::all_of(t.begin() + 1, t.end(), ::isdigit) && t.size() <= 3) {
        const int n = std::stoi(t.substr(1));
        // Allows F1 to F24 with no leading zero: "F05" and "F0" are refused, and "F25" lies past
        // kFunctionKeys.
        if (n >= 1 && n <= kFunctionKeys && t[1] != '0') return "F" + std::to_string(n);
        return std::nullopt;
    }
    for (const auto& [name, keysym] : kNamedKeys) {
        if (lower(name) == t) return std::string(name);
    }
    return std::nullopt;
}

}  // namespace

// Walks the text one "+" at a time. For "Ctrl+Shift+a", "Ctrl" and "Shift" are ORed into
// modifiers, then "a", with no "+" after it, becomes the key "A". An empty text, a leading or
// trailing "+", or "++" gives an empty token and fails. A repeated modifier is simply ORed in
// again.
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
    // *key is set here: the loop leaves only through the break after key_of succeeded.
    accelerator.key = std::move(*key);
    return accelerator;
}

// Lists every key key_of() can return, in its stored spelling: 26 letters, 10 digits, 31 symbols,
// 24 function keys and 19 named keys, 110 in all.
std::vector<std::string> Accelerator::keys() {
    std::vector<std::string> all;
    for (char c = 'A'; c <= 'Z'; ++c) all.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) all.emplace_back(1, c);
    for (const auto& [stored, keysym] : kSymbolKeys) all.emplace_back(stored);
    for (int n = 1; n <= kFunctionKeys; ++n) all.push_back("F" + std::to_string(n));
    for (const auto& [stored, keysym] : kNamedKeys) all.emplace_back(stored);
    return all;
}

// Turns the stored key into its keysym. Table keys go through their second column, e.g. "PageUp"
// to "Page_Up" and "," to "comma"; a function key such as "F5" stays "F5".
std::string Accelerator::keysym() const {
    if (auto named = keysym_in(kNamedKeys, key)) return std::string(*named);
    if (auto symbol = keysym_in(kSymbolKeys, key)) return std::string(*symbol);
    // Letters, digits and function keys are their own names; a letter's
    // is its lower-case one, as the key is pressed.
    return key.size() == 1 ? lower(key) : key;
}

}  // namespace shell
