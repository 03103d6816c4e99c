// A small value-or-error type: the way errors cross module borders in this
// code base (no exceptions between modules). Modelled on std::expected,
// which is not available in C++20.
#pragma once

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
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    template <class U>
        requires std::is_convertible_v<U, E>
    Result(Err<U> e) : data_(std::in_place_index<1>, std::move(e.error)) {}

    bool ok() const noexcept { return data_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    // By value, so that `for (auto& x : f().value())` keeps what it loops over.
    T value() && { return std::get<0>(std::move(data_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E& error() & { return std::get<1>(data_); }
    const E& error() const& { return std::get<1>(data_); }
    E error() && { return std::get<1>(std::move(data_)); }

private:
    std::variant<T, E> data_;
};

// Success without a value.
struct Unit {
    friend bool operator==(Unit, Unit) { return true; }
};

template <class E>
using Status = Result<Unit, E>;

inline constexpr Unit ok_unit{};

}  // namespace result
