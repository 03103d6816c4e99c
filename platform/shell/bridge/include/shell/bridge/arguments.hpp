// Typed arguments of a page call, taken by key from its payload object.
// A failure is the shell's error value: a JSON string that names the key,
// the command and the cause, ready to reject the call with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "result/result.hpp"
#include "shell/bridge/page_call.hpp"

namespace shell {

template <class T>
struct ArgumentType;  // how a JSON member converts to T

template <>
struct ArgumentType<std::string> {
    static constexpr const char* expected = "a string";
    static std::optional<std::string> from(const nlohmann::json& v) {
        if (!v.is_string()) return std::nullopt;
        return v.get<std::string>();
    }
};

template <>
struct ArgumentType<bool> {
    static constexpr const char* expected = "true or false";
    static std::optional<bool> from(const nlohmann::json& v) {
        if (!v.is_boolean()) return std::nullopt;
        return v.get<bool>();
    }
};

template <>
struct ArgumentType<std::uint64_t> {
    static constexpr const char* expected = "a whole number of at least 0";
    static std::optional<std::uint64_t> from(const nlohmann::json& v) {
        if (!v.is_number_unsigned()) return std::nullopt;
        return v.get<std::uint64_t>();
    }
};

template <>
struct ArgumentType<std::vector<std::string>> {
    static constexpr const char* expected = "an array of strings";
    static std::optional<std::vector<std::string>> from(const nlohmann::json& v) {
        if (!v.is_array()) return std::nullopt;
        std::vector<std::string> out;
        for (const auto& item : v) {
            if (!item.is_string()) return std::nullopt;
            out.push_back(item.get<std::string>());
        }
        return out;
    }
};

// Raw bytes, given as a base64 text.
template <>
struct ArgumentType<Bytes> {
    static constexpr const char* expected = "base64 text";
    static std::optional<Bytes> from(const nlohmann::json& v);
};

// Any JSON value, null included.
template <>
struct ArgumentType<nlohmann::json> {
    static constexpr const char* expected = "a JSON value";
    static std::optional<nlohmann::json> from(const nlohmann::json& v) { return v; }
};

namespace detail {

// The member under `key`, or the error value for a missing member or a
// payload that is no JSON object.
result::Result<const nlohmann::json*, nlohmann::json> argument_member(const PageCall& call,
                                                                       std::string_view key,
                                                                       bool may_be_missing);
nlohmann::json wrong_type(const PageCall& call, std::string_view key, const char* expected,
                          const nlohmann::json& got);

}  // namespace detail

template <class T>
result::Result<T, nlohmann::json> argument(const PageCall& call, std::string_view key) {
    auto member = detail::argument_member(call, key, false);
    if (!member) return result::err(std::move(member).error());
    auto value = ArgumentType<T>::from(*member.value());
    if (!value) return result::err(detail::wrong_type(call, key, ArgumentType<T>::expected, *member.value()));
    return std::move(*value);
}

// As `argument`, but a missing member or null gives none.
template <class T>
result::Result<std::optional<T>, nlohmann::json> optional_argument(const PageCall& call, std::string_view key) {
    auto member = detail::argument_member(call, key, true);
    if (!member) return result::err(std::move(member).error());
    if (member.value() == nullptr || member.value()->is_null()) return std::optional<T>{};
    auto value = ArgumentType<T>::from(*member.value());
    if (!value) return result::err(detail::wrong_type(call, key, ArgumentType<T>::expected, *member.value()));
    return std::optional<T>(std::move(*value));
}

// The text under `key`, seen in place where the payload holds it, so that
// a long one can be measured before anything is copied: none when the
// member is missing or null and `may_be_missing`.
result::Result<std::optional<std::string_view>, nlohmann::json> text_in_place(const PageCall& call,
                                                                              std::string_view key,
                                                                              bool may_be_missing);

}  // namespace shell
