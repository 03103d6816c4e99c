/*
 * Checks the bounds a menu tree keeps on how many entries it would show and how deeply its
 * submenus nest. The helpers build flat submenus of numbered items and chains of nested submenus.
 * The tests put one submenu in several places, grow it after it is held, and try to close cycles.
 * They check that extent() counts a shared submenu once per place it appears. They also check that
 * a change pushing any holder past a bound is refused, with a message naming that holder, and
 * leaves the menus as they were.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/menu.hpp"
#include "shell/test_app.hpp"

namespace shell {
namespace {

using ::testing::HasSubstr;

// Makes `count` enabled items with the ids "e0", "e1", …; a count of zero gives an empty list.
std::vector<MenuEntry> items(const AppHandle& app, std::size_t count) {
    std::vector<MenuEntry> made;
    for (std::size_t i = 0; i < count; ++i)
        made.emplace_back(MenuItem::create(app, "e" + std::to_string(i), "E", true).value());
    return made;
}

// A submenu holding `count` items.
Submenu flat(const AppHandle& app, std::size_t count) {
    return Submenu::with_items(app, "Flach", true, items(app, count)).value();
}

// `levels` submenus inside each other, an item in the innermost.
Submenu chain(const AppHandle& app, std::size_t levels) {
    // With one level the chain is just a submenu holding one item, so chain(app, levels) has
    // `levels` entries and depth levels - 1.
    Submenu inner = flat(app, 1);
    for (std::size_t level = 1; level < levels; ++level) {
        // The current chain becomes the one entry of the next, outer submenu.
        const MenuEntry held[] = {inner};
        inner = Submenu::with_items(app, "Stufe", true, held).value();
    }
    return inner;
}

TEST(MenuBounds, ExtentCountsASharedSubmenuInEachPlace) {
    TestApp test({});
    auto shared = flat(test.app, 10);
    const MenuEntry three[] = {shared, shared, MenuSeparator::create(test.app), shared};
    auto menu = Menu::with_items(test.app, three).value();
    // A submenu's extent counts only what it holds: its ten items and no nesting of its own.
    EXPECT_EQ(shared.extent(), (MenuExtent{10, 0}));
    // Each of the three places counts the submenu itself plus its ten items, 3 * (1 + 10) = 33,
    // and the separator makes 34; holding submenus adds one level of depth.
    EXPECT_EQ(menu.extent(), (MenuExtent{34, 1}));
    // Five levels: the item and the four submenus inside the outermost give 5 entries and depth 4.
    EXPECT_EQ(chain(test.app, 5).extent(), (MenuExtent{5, 4}));
    EXPECT_EQ(Menu::create(test.app).extent(), (MenuExtent{0, 0}));
}

TEST(MenuBounds, HoldTheEntriesAndTheDepthAtTheirLimitAndRefuseOneMore) {
    struct Case {
        const char* what;
        std::size_t entries_in_submenu;  // a submenu of so many items, put into a menu
        std::size_t chain_levels;        // else a chain of so many submenus
        bool ok;
        const char* error;
    };
    // Each bound is tried at its limit and one past it. A submenu of kMaxMenuEntries - 1 items
    // shows 1 + (kMaxMenuEntries - 1) entries once put in a menu. A chain nests one level deeper
    // inside the menu than on its own.
    const Case cases[] = {
        {"all entries", kMaxMenuEntries - 1, 0, true, ""},
        {"one entry too many", kMaxMenuEntries, 0, false, "would show more than 1024 entries"},
        {"deepest chain", 0, kMaxMenuDepth, true, ""},
        {"one level too deep", 0, kMaxMenuDepth + 1, false, "would nest submenus 17 deep, more than the 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp test({});
        // A nonzero chain_levels picks the chain case; otherwise the flat submenu is built.
        const MenuEntry top[] = {c.chain_levels ? chain(test.app, c.chain_levels)
                                                : flat(test.app, c.entries_in_submenu)};
        auto menu = Menu::with_items(test.app, top);
        ASSERT_EQ(menu.ok(), c.ok) << (menu.ok() ? "" : menu.error().message);
        if (c.ok) {
            EXPECT_LE(menu->extent().entries, kMaxMenuEntries);
            EXPECT_LE(menu->extent().depth, kMaxMenuDepth);
        } else {
            EXPECT_THAT(menu.error().message, HasSubstr(c.error));
        }
    }
}

TEST(MenuBounds, AMillionPathsAreRefusedAtTheFirstLevelPastTheBound) {
    // Each level holds the one below ten times: 10, 110, 1110 entries …,
    // taken until one is past the bound.
    std::vector<std::size_t> expected;
    // Each next level holds ten copies of the one below, each counted as itself plus its entries:
    // 10, then 10 * (1 + 10) = 110, then 10 * (1 + 110) = 1110. Against the 1024 named in the
    // message, the loop keeps 10 and 110.
    for (std::size_t entries = 10; entries <= kMaxMenuEntries; entries = 10 * (1 + entries))
        expected.push_back(entries);
    TestApp test({});
    Submenu level = flat(test.app, 10);
    std::vector<std::size_t> shown{level.extent().entries};
    // Starts as success, so a run that is never refused fails the ASSERT_FALSE below.
    Status refused = result::ok_unit;
    for (int made = 1; made < 6; ++made) {
        // All ten entries are the same submenu, so the paths multiply tenfold per level while only
        // one new submenu is made; five wraps would reach a million paths to the items.
        const std::vector<MenuEntry> ten(10, MenuEntry(level));
        auto next = Submenu::with_items(test.app, "Stufe", true, ten);
        if (!next) {
            refused = result::err(next.error());
            break;
        }
        // Only an accepted level becomes the base for the next, so `shown` records exactly the
        // extents that were allowed.
        level = *next;
        shown.push_back(level.extent().entries);
    }
    EXPECT_EQ(shown, expected);
    ASSERT_FALSE(refused.ok());
    EXPECT_THAT(refused.error().message, HasSubstr("more than 1024 entries"));
}

TEST(MenuBounds, ASubmenuCannotGrowAMenuThatHoldsItPastTheBounds) {
    TestApp test({});
    auto grows = flat(test.app, 1);
    // `middle` holds `grows` four times and `small` holds it once, so a change to `grows` is
    // checked against both and against any menu built around `middle`.
    auto middle = Submenu::with_items(test.app, "Mitte", true, std::vector<MenuEntry>(4, MenuEntry(grows))).value();
    auto small = Menu::with_items(test.app, std::vector<MenuEntry>{grows}).value();
    {
        auto large = Menu::with_items(test.app, std::vector<MenuEntry>(50, MenuEntry(middle))).value();
        // `large` shows `grows` 200 times: 50 * (1 + 4 * (1 + its entries)).
        ASSERT_EQ(large.extent().entries, 50u * (1 + 4 * 2));
        // Inserting two items at position 1 gives `grows` three items, and `large` stays within
        // the bound at 50 * (1 + 4 * 4) = 850.
        ASSERT_TRUE(grows.insert_items(items(test.app, 2), 1).ok());
        EXPECT_EQ(large.extent().entries, 50u * (1 + 4 * 4));
        // Four more would make it 50 * (1 + 4 * 8) = 1650.
        auto past = grows.insert_items(items(test.app, 4), 0);
        ASSERT_FALSE(past.ok());
        // The message names, by quoted id, both the menu that would overflow and the submenu
        // through which it holds the changed one.
        EXPECT_THAT(past.error().message, HasSubstr("\"" + large.id() + "\", which holds \"" + grows.id() + "\","));
        EXPECT_EQ(grows.items().size(), 3u);
    }
    // Once `large` is gone the same insert passes: `middle` alone shows 4 * (1 + 7) = 32 entries
    // and `small` shows 8.
    EXPECT_TRUE(grows.insert_items(items(test.app, 4), 0).ok());

    // A chain put into `grows` nests `small` just within the bound, but
    // not a menu that holds `grows` one level further down.
    const auto deep = chain(test.app, kMaxMenuDepth - 1);
    {
        auto tall = Menu::with_items(test.app, std::vector<MenuEntry>{middle}).value();
        // `deep` has depth kMaxMenuDepth - 2, so `grows` reaches kMaxMenuDepth - 1 and `small`
        // reaches kMaxMenuDepth. `tall` holds `middle`, which holds `grows`, so it would reach
        // kMaxMenuDepth + 1.
        auto nested = grows.append(deep);
        ASSERT_FALSE(nested.ok());
        EXPECT_THAT(nested.error().message, HasSubstr("\"" + tall.id() + "\", which holds"));
        EXPECT_THAT(nested.error().message, HasSubstr("would nest submenus 17 deep"));
    }
    // Each call takes out one of the four places where `middle` holds `grows`, so all four succeed
    // and `middle` ends empty.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(middle.remove(grows).ok());
    auto tall = Menu::with_items(test.app, std::vector<MenuEntry>{middle}).value();
    // `tall` now holds an empty `middle`, so only `small` bounds `grows`, and the chain fits
    // exactly at the depth limit.
    EXPECT_TRUE(grows.append(deep).ok());
    EXPECT_EQ(small.extent().depth, kMaxMenuDepth);
}

TEST(MenuBounds, AHolderThatIsGoneBoundsNothing) {
    TestApp test({});
    auto grows = flat(test.app, 1);
    {
        // 500 places of a one-item submenu show 500 * 2 = 1000 entries, so one more item, giving
        // 500 * 3 = 1500, is refused.
        auto large = Menu::with_items(test.app, std::vector<MenuEntry>(500, MenuEntry(grows))).value();
        EXPECT_FALSE(grows.insert_items(items(test.app, 1), 0).ok());
    }
    EXPECT_TRUE(grows.insert_items(items(test.app, 1), 0).ok());
    auto taken = Menu::with_items(test.app, std::vector<MenuEntry>(300, MenuEntry(grows))).value();
    // Removing the entry at position 0 drops one place, leaving 299 * (1 + 2) entries.
    auto removed = taken.remove_at(0);
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(taken.extent().entries, 299u * 3);
}

TEST(MenuBounds, ASubmenuCannotEndUpInsideItselfThroughAnyLevel) {
    TestApp test({});
    auto bottom = flat(test.app, 1);
    // `top` holds `middle`, which holds `bottom` twice. Appending `top` to either would make a
    // submenu contain itself, through one level or through two.
    auto middle = Submenu::with_items(test.app, "Mitte", true, std::vector<MenuEntry>{bottom, bottom}).value();
    auto top = Submenu::with_items(test.app, "Oben", true, std::vector<MenuEntry>{middle}).value();
    for (const Submenu* into : {&bottom, &middle}) {
        auto refused = into->append(top);
        ASSERT_FALSE(refused.ok());
        EXPECT_THAT(refused.error().message, HasSubstr("cannot be put inside itself"));
    }
    // Taking `middle` out of `top` breaks the path back to `bottom`, so the same append is
    // accepted.
    ASSERT_TRUE(top.remove(middle).ok());
    EXPECT_TRUE(bottom.append(top).ok());
}

}  // namespace
}  // namespace shell
