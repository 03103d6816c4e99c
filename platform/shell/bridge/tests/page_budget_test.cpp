// The documents' budgets: holds, their return, and a document that went.
#include "shell/bridge/page_budget.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace shell {
namespace {

TEST(PageBudgetTest, HoldsUpToTheBudgetAndGivesBackWhenAHoldGoes) {
    PageBudgets budgets(100);
    auto first = budgets.hold("haupt", 60);
    ASSERT_TRUE(first);
    EXPECT_EQ(budgets.held("haupt"), 60u);
    // 60 held plus 41 asked is 101, one past the budget of 100, so the hold is refused with the
    // budget's own message.
    auto too_much = budgets.hold("haupt", 41);
    ASSERT_FALSE(too_much);
    EXPECT_EQ(too_much.error(), budgets.budget_exceeded_message());
    EXPECT_EQ(budgets.held("haupt"), 60u) << "a refused hold holds nothing";
    // 60 plus 40 reaches 100 exactly, which is still within the budget.
    EXPECT_TRUE(budgets.hold("haupt", 40)) << "exactly the budget is allowed";
    EXPECT_EQ(budgets.held("haupt"), 60u) << "the hold of 40 went at the end of its statement";
    first.value().release();
    EXPECT_EQ(budgets.held("haupt"), 0u);
    EXPECT_TRUE(budgets.hold("haupt", 100));
}

TEST(PageBudgetTest, EachWebViewHasABudgetOfItsOwn) {
    PageBudgets budgets(100);
    auto a = budgets.hold("a", 100);
    ASSERT_TRUE(a);
    EXPECT_TRUE(budgets.hold("b", 100));
    EXPECT_FALSE(budgets.hold("a", 1));
}

TEST(PageBudgetTest, AGoneDocumentsHoldsNeitherCountNorComeOffTheNextOne) {
    PageBudgets budgets(100);
    // The page token is taken before page_gone, so hold_for_page below asks for a document that is
    // no longer current.
    auto old_page = budgets.current_page("haupt");
    auto old_hold = budgets.hold("haupt", 90);
    ASSERT_TRUE(old_hold);
    budgets.page_gone("haupt");
    EXPECT_EQ(budgets.held("haupt"), 0u);
    auto late = budgets.hold_for_page("haupt", old_page, 1);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "the page that asked for it has gone");
    auto new_hold = budgets.hold("haupt", 50);
    ASSERT_TRUE(new_hold);
    old_hold.value().release();
    EXPECT_EQ(budgets.held("haupt"), 50u) << "the old document's return must not free the new one's budget";
}

TEST(PageBudgetTest, AMovedHoldIsGivenBackOnce) {
    PageBudgets budgets(100);
    BudgetHold kept;
    {
        auto hold = budgets.hold("haupt", 70);
        ASSERT_TRUE(hold);
        // The hold moves three times between kept and second and ends in kept. Leaving the block
        // destroys only moved-from objects, so the 70 stays held.
        kept = std::move(hold.value());
        BudgetHold second = std::move(kept);
        kept = std::move(second);
    }
    EXPECT_EQ(budgets.held("haupt"), 70u);
    // Assigning an empty BudgetHold replaces the one live hold in kept, which gives its 70 back.
    kept = BudgetHold();
    EXPECT_EQ(budgets.held("haupt"), 0u);
}

TEST(PageBudgetTest, HoldsFromManyThreadsAddUp) {
    PageBudgets budgets(1'000'000);
    std::vector<std::jthread> threads;
    // Eight threads each take and drop 10,000 holds of 10 on one label. At most 8 × 10 = 80 are
    // held at once, far under 1,000,000, so every hold must succeed and the total must return to
    // 0.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10'000; ++i) {
                auto hold = budgets.hold("haupt", 10);
                ASSERT_TRUE(hold);
            }
        });
    // Clearing the vector joins every jthread, so held is read only after all threads have
    // finished.
    threads.clear();
    EXPECT_EQ(budgets.held("haupt"), 0u);
}

}  // namespace
}  // namespace shell
