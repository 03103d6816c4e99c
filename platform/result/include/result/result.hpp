// A small value-or-error type: the way errors cross module borders in this
// code base (no exceptions between modules). Modelled on std::expected,
// which is not available in C++20.
//
// Reading the value of an error (or the error of a value) is a fault in
// the calling code, not a failure to report: it aborts with a message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

namespace result {

template <class E>
struct Err {
    E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
    return Err<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class Result;

namespace detail {

[[noreturn]] inline void misuse(const char* what) {
    std::fprintf(stderr, "result::Result: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

template <class R>
struct is_result : std::false_type {};
template <class T, class E>
struct is_result<Result<T, E>> : std::true_type {};

}  // namespace detail

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    template <class U>
        requires std::is_convertible_v<U, E>
    Result(Err<U> e) : data_(std::in_place_index<1>, std::move(e.error)) {}
    // A result of another value type with the same kind of error: its
    // value converted, or its error passed on.
    template <class U, class F>
        requires(!std::is_same_v<Result<U, F>, Result>) && std::is_convertible_v<U, T> &&
                std::is_convertible_v<F, E>
    Result(Result<U, F> other)
        : data_(other.ok() ? Data(std::in_place_index<0>, T(std::move(other).value()))
                           : Data(std::in_place_index<1>, E(std::move(other).error()))) {}

    bool ok() const noexcept { return data_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return *check_value(); }
    const T& value() const& { return *check_value(); }
    // By value, so that `for (auto& x : f().value())` keeps what it loops over.
    T value() && { return std::move(*check_value()); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E& error() & { return *check_error(); }
    const E& error() const& { return *check_error(); }
    E error() && { return std::move(*check_error()); }

    // The next step with the value, or this error passed on. `f` takes the
    // value and returns a Result with the same error type.
    template <class F>
    auto and_then(F&& f) && {
        using Next = std::invoke_result_t<F, T&&>;
        static_assert(detail::is_result<Next>::value, "and_then needs a step that returns a Result");
        if (!ok()) return Next(err(std::move(*this).error()));
        return std::invoke(std::forward<F>(f), std::move(*check_value()));
    }
    template <class F>
    auto and_then(F&& f) const& {
        using Next = std::invoke_result_t<F, const T&>;
        static_assert(detail::is_result<Next>::value, "and_then needs a step that returns a Result");
        if (!ok()) return Next(err(error()));
        return std::invoke(std::forward<F>(f), value());
    }

    // The value mapped by `f`, or this error passed on.
    template <class F>
    auto transform(F&& f) && -> Result<std::invoke_result_t<F, T&&>, E> {
        if (!ok()) return err(std::move(*this).error());
        return std::invoke(std::forward<F>(f), std::move(*check_value()));
    }
    template <class F>
    auto transform(F&& f) const& -> Result<std::invoke_result_t<F, const T&>, E> {
        if (!ok()) return err(error());
        return std::invoke(std::forward<F>(f), value());
    }

private:
    using Data = std::variant<T, E>;

    T* check_value() {
        if (!ok()) detail::misuse("value() called on a result that holds an error");
        return std::get_if<0>(&data_);
    }
    const T* check_value() const {
        if (!ok()) detail::misuse("value() called on a result that holds an error");
        return std::get_if<0>(&data_);
    }
    E* check_error() {
        if (ok()) detail::misuse("error() called on a result that holds a value");
        return std::get_if<1>(&data_);
    }
    const E* check_error() const {
        if (ok()) detail::misuse("error() called on a result that holds a value");
        return std::get_if<1>(&data_);
    }

    Data data_;
};

// Success without a value.
struct Unit {
    friend bool operator==(Unit, Unit) { return true; }
};

template <class E>
using Status = Result<Unit, E>;

inline constexpr Unit ok_unit{};

}  // namespace result
