// The resource table: numbers, ownership by web view, freeing and limits.
#include "shell/bridge/resource_table.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

// A minimal Resource whose reported size is its constructor argument, so the tests can fill a page
// up to the byte limit.
class Blob final : public Resource {
public:
    explicit Blob(std::size_t size = 0) : size_(size) {}
    std::string_view kind() const override { return "a blob"; }
    std::size_t bytes() const override { return size_; }

private:
    std::size_t size_;
};

// Ids stay unique even after a close or a free_webview empties the table, and a closed or freed id
// no longer resolves.
TEST(ResourceTableTest, NumbersAreNeverGivenTwice) {
    ResourceTable table;
    // add returns a result that holds either the new id or a refusal; value() takes the id.
    ResourceId first = table.add("haupt", std::make_shared<Blob>()).value();
    ASSERT_TRUE(table.close("haupt", first));
    ResourceId second = table.add("haupt", std::make_shared<Blob>()).value();
    table.free_webview("haupt");
    ResourceId third = table.add("haupt", std::make_shared<Blob>()).value();
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(first, third);
    EXPECT_EQ(table.get("haupt", first), nullptr);
    EXPECT_EQ(table.get("haupt", second), nullptr);
}

// Lookups are keyed by the web view label together with the id. Another view asking with the same
// id gets null and cannot close it, and a second close of the same id reports false.
TEST(ResourceTableTest, AWebViewReachesOnlyItsOwnResources) {
    ResourceTable table;
    auto blob = std::make_shared<Blob>();
    ResourceId id = table.add("haupt", blob).value();
    EXPECT_EQ(table.get("haupt", id), blob);
    EXPECT_EQ(table.get("neben", id), nullptr);
    EXPECT_FALSE(table.close("neben", id));
    EXPECT_EQ(table.get_as<Blob>("haupt", id), blob);
    EXPECT_TRUE(table.close("haupt", id));
    EXPECT_FALSE(table.close("haupt", id));
}

// Once the scope ends only the table holds the blobs, so weak_ptr expiry shows what was released.
// free_webview returns how many it freed, here the 2 made by "haupt".
TEST(ResourceTableTest, FreeingAWebViewReleasesEverythingItMadeAndNothingElse) {
    ResourceTable table;
    std::weak_ptr<Blob> mine, theirs;
    {
        auto a = std::make_shared<Blob>(), b = std::make_shared<Blob>(), c = std::make_shared<Blob>();
        mine = a;
        theirs = c;
        table.add("haupt", a).value();
        table.add("haupt", b).value();
        table.add("neben", c).value();
    }
    EXPECT_EQ(table.free_webview("haupt"), 2u);
    EXPECT_TRUE(mine.expired());
    EXPECT_FALSE(theirs.expired());
    EXPECT_EQ(table.count("haupt"), 0u);
    EXPECT_EQ(table.count("neben"), 1u);
    EXPECT_EQ(table.size(), 1u);
}

// ResourceLimits{3, 100} allows 3 resources and 100 bytes per view. Worked case: "neben" holds 60
// bytes, so 41 more would make 101 and is refused, while 40 more makes exactly 100 and is
// accepted. After free_webview, "haupt" may add again.
TEST(ResourceTableTest, EachWebViewMeetsItsLimitsWithAClearRefusal) {
    ResourceTable table(ResourceLimits{3, 100});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(table.add("haupt", std::make_shared<Blob>()));
    auto refused = table.add("haupt", std::make_shared<Blob>());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "a page may hold at most 3 resources; close some first");
    EXPECT_TRUE(table.add("neben", std::make_shared<Blob>(60)));  // the limit is per web view

    auto too_much = table.add("neben", std::make_shared<Blob>(41));
    ASSERT_FALSE(too_much);
    EXPECT_EQ(too_much.error(), "the page would hold more than 100 bytes (its pictures, menus, tray icons, listeners, calls under way and answers not yet read); close some first");
    EXPECT_TRUE(table.add("neben", std::make_shared<Blob>(40)));

    table.free_webview("haupt");
    EXPECT_TRUE(table.add("haupt", std::make_shared<Blob>()));
}

// find searches every web view and reports both the owning view and the id of the match, while
// find_in searches only the named view.
TEST(ResourceTableTest, FindLooksAcrossWebViewsOrWithinOne) {
    ResourceTable table;
    table.add("haupt", std::make_shared<Blob>(1)).value();
    ResourceId wanted = table.add("neben", std::make_shared<Blob>(7)).value();
    auto seven = [](const Resource& r) { return r.bytes() == 7; };
    auto found = table.find(seven);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->webview, "neben");
    EXPECT_EQ(found->id, wanted);
    EXPECT_FALSE(table.find_in("haupt", seven));
    EXPECT_TRUE(table.find_in("neben", seven));
}

// count_matching counts across all views, and a closed resource stops counting.
TEST(ResourceTableTest, CountsMatchingResourcesAcrossWebViews) {
    ResourceTable table;
    auto seven = [](const Resource& r) { return r.bytes() == 7; };
    EXPECT_EQ(table.count_matching(seven), 0u);
    table.add("haupt", std::make_shared<Blob>(7)).value();
    table.add("haupt", std::make_shared<Blob>(1)).value();
    ResourceId other = table.add("neben", std::make_shared<Blob>(7)).value();
    EXPECT_EQ(table.count_matching(seven), 2u);
    ASSERT_TRUE(table.close("neben", other));
    EXPECT_EQ(table.count_matching(seven), 1u);
}

}  // namespace
}  // namespace shell
