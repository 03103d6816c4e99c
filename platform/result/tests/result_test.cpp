#include "result/result.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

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

}  // namespace
