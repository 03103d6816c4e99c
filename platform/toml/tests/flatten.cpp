/*
 * Turns a parsed table into one line per plain value so tests can compare documents as text:
 * flatten_table walks keys in the order keys() gives and hands each member to flatten_item, which
 * either writes a path=type:value leaf or recurses, extending the path with dots for table members
 * and [i] for array elements.
 */
#include "flatten.hpp"

#include <charconv>
#include <cmath>

namespace toml_test {
namespace {

std::string float_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    // to_chars without a precision writes the shortest text that reads back as the same double,
    // e.g. 0.1 as "0.1"; nan above loses its sign.
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Declared ahead because tables and items recurse into each other.
void flatten_item(const toml::Item& item, const std::string& path, std::string& out);

void flatten_table(const toml::Table& table, const std::string& path, std::string& out) {
    const auto keys = table.keys();
    // An empty nested table still leaves a trace as t={}; an empty root prints nothing.
    if (keys.empty() && !path.empty()) out += path + "={}\n";
    for (const auto key : keys)
        flatten_item(*table.get(key), path.empty() ? std::string(key) : path + "." + std::string(key), out);
}

void flatten_item(const toml::Item& item, const std::string& path, std::string& out) {
    using toml::Kind;
    const auto leaf = [&](const char* type, const std::string& value) {
        out += path + "=" + type + ":" + value + "\n";
    };
    switch (item.kind()) {
        case Kind::String: return leaf("string", std::string(item.text()));
        case Kind::Integer: return leaf("integer", std::to_string(item.integer()));
        case Kind::Float: return leaf("float", float_text(item.floating()));
        case Kind::Boolean: return leaf("bool", item.boolean() ? "true" : "false");
        case Kind::OffsetDateTime: return leaf("datetime", std::string(item.text()));
        case Kind::LocalDateTime: return leaf("datetime-local", std::string(item.text()));
        case Kind::LocalDate: return leaf("date-local", std::string(item.text()));
        case Kind::LocalTime: return leaf("time-local", std::string(item.text()));
        case Kind::Table: return flatten_table(*item.as_table(), path, out);
        case Kind::Array:
        case Kind::ArrayOfTables:
            // Arrays of tables share this path, so [[p]] with one entry k = 1 gives
            // p[0].k=integer:1, and an empty array gives p=[].
            if (item.size() == 0) out += path + "=[]\n";
            for (std::size_t i = 0; i < item.size(); ++i)
                flatten_item(item.element(i), path + "[" + std::to_string(i) + "]", out);
            return;
    }
}

}  // namespace

std::string flatten(const toml::Table& root) {
    std::string out;
    flatten_table(root, "", out);
    return out;
}

std::string flatten_text(std::string_view text) {
    auto doc = toml::Document::parse(text);
    return doc ? flatten(doc->root()) : "ERROR";
}

}  // namespace toml_test
