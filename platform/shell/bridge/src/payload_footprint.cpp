#include "payload_footprint.hpp"

#include <string>

namespace shell::detail {
namespace {

using nlohmann::json;

// A map entry's node beside its key and value: the tree's three links and
// its colour.
constexpr std::size_t kMapNodeLinks = 32;

// What `value` holds beyond its own json cell, which its parent's storage
// counts.
std::size_t held_beyond_cell(const json& value) {
    switch (value.type()) {
        case json::value_t::string:
            return sizeof(json::string_t) + value.get_ref<const json::string_t&>().size();
        case json::value_t::binary:
            return sizeof(json::binary_t) + value.get_ref<const json::binary_t&>().size();
        case json::value_t::array: {
            std::size_t bytes = sizeof(json::array_t) + value.size() * sizeof(json);
            for (const json& element : value) bytes += held_beyond_cell(element);
            return bytes;
        }
        case json::value_t::object: {
            std::size_t bytes = sizeof(json::object_t);
            for (auto it = value.begin(); it != value.end(); ++it)
                bytes += kMapNodeLinks + sizeof(json::string_t) + it.key().size() + sizeof(json) +
                         held_beyond_cell(it.value());
            return bytes;
        }
        default:
            return 0;
    }
}

}  // namespace

std::size_t payload_footprint(const Payload& payload) {
    if (const auto* bytes = std::get_if<Bytes>(&payload)) return sizeof(Bytes) + bytes->size();
    return sizeof(json) + held_beyond_cell(std::get<json>(payload));
}

}  // namespace shell::detail
