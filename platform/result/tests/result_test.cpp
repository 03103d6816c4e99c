/*
 * Exercises result::Result and result::Status, which hold either a value or an error built with
 * result::err, and which ok() and the bool conversion tell apart. The tests cover reading each
 * side, and moving a move-only value out. They also cover converting to another value type that
 * keeps the error, chaining with and_then and mapping with transform. Reading the side that is not
 * held must abort with a message.
 */
#include "result/result.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Halves even numbers and gives the error "odd" otherwise: 8 gives 4, 3 gives "odd"; -3 % 2 is -1,
// so negative odd numbers fail too.
result::Result<int, std::string> half(int n) {
    if (n % 2 != 0) return result::err(std::string("odd"));
    return n / 2;
}

TEST(Result, CarriesValueOrError) {
    auto even = half(8);
    ASSERT_TRUE(even.ok());
    EXPECT_EQ(*even, 4);

    auto odd = half(3);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), "odd");
}

TEST(Result, MovesOnlyTypesOut) {
    result::Result<std::unique_ptr<int>, std::string> r(std::make_unique<int>(7));
    // value() is called on an rvalue so that the unique_ptr is moved out; it cannot be copied.
    std::unique_ptr<int> taken = std::move(r).value();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 7);
}

TEST(Result, StatusWithoutValue) {
    result::Status<std::string> fine = result::ok_unit;
    result::Status<std::string> bad = result::err("kaputt");
    EXPECT_TRUE(fine.ok());
    EXPECT_EQ(bad.error(), "kaputt");
}

struct Base {
    virtual ~Base() = default;
    virtual int n() const = 0;
};
struct Derived : Base {
    explicit Derived(int v) : v(v) {}
    int n() const override { return v; }
    int v;
};

TEST(Result, ConvertsToAnotherValueTypeWithTheSameError) {
    auto from_value = [](result::Result<std::unique_ptr<Derived>, std::string> r) {
        // The Result is moved into the new one, so the Derived pointer becomes a Base pointer and
        // an error passes over unchanged.
        return result::Result<std::unique_ptr<Base>, std::string>(std::move(r));
    };
    auto converted = from_value(std::make_unique<Derived>(5));
    ASSERT_TRUE(converted.ok());
    EXPECT_EQ((*converted)->n(), 5);

    auto passed_on = from_value(result::err(std::string("weg")));
    ASSERT_FALSE(passed_on.ok());
    EXPECT_EQ(passed_on.error(), "weg");
}

TEST(Result, AndThenRunsTheNextStepOnlyOnAValue) {
    std::vector<int> seen;
    auto step = [&](int n) {
        seen.push_back(n);
        return half(n);
    };
    // half(16) gives 8, step records 8 and halves it to 4.
    EXPECT_EQ(half(16).and_then(step).value(), 4);
    EXPECT_EQ(seen, std::vector<int>{8});

    // half(3) fails, so step never runs; half(6) gives 3, step records 3 and its own half(3)
    // fails, which leaves seen as {8, 3}.
    auto first_fails = half(3).and_then(step);
    EXPECT_EQ(first_fails.error(), "odd");
    auto second_fails = half(6).and_then(step);
    EXPECT_EQ(second_fails.error(), "odd");
    EXPECT_EQ(seen, (std::vector<int>{8, 3}));

    const auto kept = half(4);
    EXPECT_EQ(kept.and_then(half).value(), 1);
    EXPECT_EQ(kept.value(), 2) << "and_then on an lvalue leaves it as it was";
}

TEST(Result, TransformMapsTheValueAndPassesTheErrorOn) {
    auto text = half(10).transform([](int n) { return std::to_string(n) + " Stück"; });
    // transform yields the lambda's return type as the value type and keeps the error type.
    static_assert(std::is_same_v<decltype(text), result::Result<std::string, std::string>>);
    EXPECT_EQ(text.value(), "5 Stück");

    int calls = 0;
    auto failed = half(7).transform([&](int n) {
        ++calls;
        return n;
    });
    EXPECT_EQ(failed.error(), "odd");
    EXPECT_EQ(calls, 0);

    result::Result<std::unique_ptr<int>, std::string> owned(std::make_unique<int>(3));
    // On an rvalue the held unique_ptr is moved into the lambda, which takes it by value.
    auto doubled = std::move(owned).transform([](std::unique_ptr<int> p) { return *p * 2; });
    EXPECT_EQ(doubled.value(), 6);
}

TEST(ResultDeathTest, ReadingTheWrongSideAbortsWithAMessage) {
    // The death messages are regular expressions, so the parentheses of value() and error() are
    // escaped.
    EXPECT_DEATH((void)half(3).value(), "value\\(\\) called on a result that holds an error");
    EXPECT_DEATH((void)half(4).error(), "error\\(\\) called on a result that holds a value");
    const auto odd = half(5);
    EXPECT_DEATH((void)*odd, "holds an error");
}

}  // namespace
