/*
 * Converts a parsed document into the tagged JSON form. Tables become objects in document key
 * order, arrays and arrays of tables become JSON arrays, and each plain value becomes a type name
 * plus its text. tagged handles items and tagged_json handles tables, and they recurse into each
 * other.
 */
#include "tagged_json.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace toml_probe {
namespace {

nlohmann::ordered_json leaf(const char* type, std::string value) {
    return nlohmann::ordered_json{{"type", type}, {"value", std::move(value)}};
}

nlohmann::ordered_json tagged(const toml::Item& item) {
    using toml::Kind;
    switch (item.kind()) {
        case Kind::String: return leaf("string", std::string(item.text()));
        case Kind::Integer: return leaf("integer", std::to_string(item.integer()));
        // The shortest round-trip text lets a JSON float compare exactly against the expected one.
        case Kind::Float: return leaf("float", float_text(item.floating()));
        case Kind::Boolean: return leaf("bool", item.boolean() ? "true" : "false");
        case Kind::OffsetDateTime: return leaf("datetime", std::string(item.text()));
        case Kind::LocalDateTime: return leaf("datetime-local", std::string(item.text()));
        case Kind::LocalDate: return leaf("date-local", std::string(item.text()));
        case Kind::LocalTime: return leaf("time-local", std::string(item.text()));
        // Kind::Table covers standard, dotted and inline tables, so as_table is not null here.
        case Kind::Table: return tagged_json(*item.as_table());
        case Kind::Array:
        case Kind::ArrayOfTables: {
            auto array = nlohmann::ordered_json::array();
            for (std::size_t i = 0; i < item.size(); ++i) array.push_back(tagged(item.element(i)));
            return array;
        }
    }
    // Reached only for a value outside the enumerators, and gives JSON null.
    return nullptr;
}

}  // namespace

// to_chars without a precision writes the shortest text that reads back as the same double, e.g.
// 0.1 gives "0.1". NaN and infinities are handled first so that they get the names "nan", "inf"
// and "-inf".
std::string float_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

nlohmann::ordered_json tagged_json(const toml::Table& table) {
    auto object = nlohmann::ordered_json::object();
    // keys() keeps document order and ordered_json keeps insertion order, so the JSON lists keys
    // as the document defines them; get finds each key that keys() just listed.
    for (const auto key : table.keys()) object[std::string(key)] = tagged(*table.get(key));
    return object;
}

}  // namespace toml_probe
