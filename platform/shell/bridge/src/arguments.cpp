/*
 * Reads named arguments out of a page call's payload. argument_member finds the member in a
 * JSON-object payload or explains why it cannot. wrong_type words a mismatch of kinds.
 * text_in_place hands back a string argument as a view into the payload, without copying it. Every
 * error is a JSON string that begins "Command <key>: the argument "<name>"".
 */
#include "shell/bridge/arguments.hpp"

#include "shell/bridge/request.hpp"

namespace shell {

// Only a JSON string is taken as bytes, decoded as base64; any other kind gives no value.
std::optional<Bytes> ArgumentType<Bytes>::from(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    return decode_base64(v.get_ref<const std::string&>());
}

result::Result<std::optional<std::string_view>, nlohmann::json> text_in_place(const PageCall& call,
                                                                              std::string_view key,
                                                                              bool may_be_missing) {
    auto member = detail::argument_member(call, key, may_be_missing);
    if (!member) return result::err(std::move(member).error());
    // With may_be_missing, an absent key (null pointer) and an explicit null both give no text.
    // Without it, a null value reaches the type check and is refused as not a string.
    if (member.value() == nullptr || (may_be_missing && member.value()->is_null()))
        return std::optional<std::string_view>{};
    const nlohmann::json& value = *member.value();
    if (!value.is_string())
        return result::err(detail::wrong_type(call, key, ArgumentType<std::string>::expected, value));
    // The view points into the call's payload and is valid only while that payload lives.
    return std::optional<std::string_view>(value.get_ref<const std::string&>());
}

}  // namespace shell

namespace shell::detail {
namespace {

// Names a JSON value's kind for error messages; all remaining kinds, the numeric ones among them,
// fall to "a number".
const char* kind_of(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "a boolean";
        case nlohmann::json::value_t::string: return "a string";
        case nlohmann::json::value_t::array: return "a JSON array";
        case nlohmann::json::value_t::object: return "a JSON object";
        case nlohmann::json::value_t::binary: return "raw bytes";
        default: return "a number";
    }
}

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

}  // namespace

result::Result<const nlohmann::json*, nlohmann::json> argument_member(const PageCall& call,
                                                                       std::string_view key,
                                                                       bool may_be_missing) {
    const std::string head = "Command " + call.command() + ": the argument " + quoted(key);
    // A payload of raw bytes holds no named arguments, so it is refused before any lookup.
    const auto* json = std::get_if<nlohmann::json>(&call.payload());
    if (json == nullptr)
        return result::err(nlohmann::json(head + " cannot be taken from raw bytes; a JSON object was expected."));
    if (!json->is_object())
        return result::err(nlohmann::json(head + " cannot be taken from " + kind_of(*json) +
                                          "; a JSON object was expected."));
    auto it = json->find(key);
    if (it == json->end()) {
        // A missing optional argument is a success with a null pointer, which callers must tell
        // apart from a present value.
        if (may_be_missing) return static_cast<const nlohmann::json*>(nullptr);
        return result::err(nlohmann::json(head + " is missing."));
    }
    return &*it;
}

nlohmann::json wrong_type(const PageCall& call, std::string_view key, const char* expected,
                          const nlohmann::json& got) {
    return "Command " + call.command() + ": the argument " + quoted(key) + " must be " + expected +
           ", but is " + kind_of(got) + ".";
}

}  // namespace shell::detail
