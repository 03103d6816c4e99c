/*
 * Unit tests for the tray pieces that need no bus: Pixmap's conversion from RGBA rows to ARGB
 * bytes and its size checks, one picture shared between pixmaps, layout_of turning a menu model
 * into a MenuLayout, held_bytes over nested layouts, and the retry_delay schedule. The menu test
 * builds its model on a TestApp; the others use plain values.
 */
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/test_app.hpp"
#include "shell/tray/menu_layout.hpp"
#include "shell/tray/pixmap.hpp"
#include "watcher_registration.hpp"

namespace shell::tray {
namespace {

TEST(Pixmap, TurnsRgbaIntoArgbInNetworkOrder) {
    // Two by two pixels; each pixel's alpha byte moves to the front, so 10 20 30 40 becomes 40 10
    // 20 30.
    const std::vector<std::uint8_t> rgba{10, 20, 30, 40, 50, 60, 70, 80, 1, 2, 3, 4, 5, 6, 7, 8};
    auto pixmap = Pixmap::from_rgba(2, 2, rgba);
    ASSERT_TRUE(pixmap.ok()) << pixmap.error().message;
    EXPECT_EQ(pixmap->width(), 2);
    EXPECT_EQ(pixmap->height(), 2);
    EXPECT_EQ(pixmap->argb(), (std::vector<std::uint8_t>{40, 10, 20, 30, 80, 50, 60, 70, 4, 1, 2, 3, 8, 5, 6, 7}));
}

// An icon shows the picture it was given, not a copy: a page's large
// picture in many icons is kept once.
TEST(Pixmap, SharesThePicturesPixels) {
    auto picture = std::make_shared<const shell::RgbaPicture>(shell::RgbaPicture{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}});
    auto first = Pixmap::of(picture);
    auto second = Pixmap::of(picture);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->picture().get(), picture.get());
    EXPECT_EQ(second->picture().get(), picture.get());
    EXPECT_EQ(first->argb(), (std::vector<std::uint8_t>{4, 1, 2, 3, 8, 5, 6, 7}));
    // No picture is an error, and so is one whose bytes do not fill its size.
    EXPECT_FALSE(Pixmap::of(nullptr).ok());
    auto cut = std::make_shared<const shell::RgbaPicture>(shell::RgbaPicture{2, 2, {1, 2, 3, 4}});
    EXPECT_EQ(Pixmap::of(cut).error().message, "an icon of 2x2 pixels needs 16 RGBA bytes, not 4");
}

TEST(Pixmap, RefusesSizesThatDoNotMatchThePixels) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
        std::size_t bytes;
        const char* message;
    };
    // Both too few and too many bytes are refused. A zero width with zero bytes would match in
    // size (0x4x4 = 0), so its message shows that the dimension check is what refuses it.
    const Case cases[] = {
        {2, 2, 15, "an icon of 2x2 pixels needs 16 RGBA bytes, not 15"},
        {2, 2, 20, "an icon of 2x2 pixels needs 16 RGBA bytes, not 20"},
        {0, 4, 0, "an icon needs a positive width and height, not 0x4"},
        {3, -1, 12, "an icon needs a positive width and height, not 3x-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto pixmap = Pixmap::from_rgba(c.width, c.height, std::vector<std::uint8_t>(c.bytes));
        ASSERT_FALSE(pixmap.ok());
        EXPECT_EQ(pixmap.error().message, c.message);
    }
}

TEST(MenuLayoutOf, TakesEveryKindOfEntryWithItsState) {
    TestApp test({});
    const AppHandle& app = test.app;
    auto open = MenuItem::create(app, "open", "Open", true).value();
    auto off = MenuItem::create(app, "off", "Off", false).value();
    auto mute = MenuItem::create_check(app, "mute", "Mute", true, true).value();
    // The submenu is made disabled, which the expected layout carries as enabled false.
    auto more = Submenu::create(app, "More", false);
    ASSERT_TRUE(more.append(off).ok());
    ASSERT_TRUE(more.append(mute).ok());
    auto quit = PredefinedMenuItem::create(app, PredefinedKind::Quit);
    auto gap = MenuSeparator::create(app);
    auto menu = Menu::with_items(app, std::vector<MenuEntry>{open, more, gap, quit}).value();

    using Kind = MenuNode::Kind;
    // Submenu, separator and predefined entries are compared by the ids the model gave them, not
    // by fixed strings.
    const MenuLayout expected{
        {Kind::Item, "open", "Open", true, false, {}},
        {Kind::Submenu,
         more.id(),
         "More",
         false,
         false,
         {{Kind::Item, "off", "Off", false, false, {}}, {Kind::Check, "mute", "Mute", true, true, {}}}},
        {Kind::Separator, gap.id(), "", true, false, {}},
        {Kind::Item, quit.id(), "Quit", true, false, {}},
    };
    EXPECT_EQ(layout_of(menu), expected);

    // The layout is taken anew each time: it follows the model.
    ASSERT_TRUE(open.set_text("Open…").ok());
    ASSERT_TRUE(mute.set_checked(false).ok());
    EXPECT_EQ(layout_of(menu)[0].label, "Open…");
    EXPECT_FALSE(layout_of(menu)[1].children[1].checked);
}

// What a layout keeps is what it is charged for: texts at every depth.
TEST(MenuLayoutHeldBytes, CountTheTextsAtEveryDepth) {
    using Kind = MenuNode::Kind;
    // One label three levels down, under two submenus with empty labels.
    auto nested = [](std::string label) {
        MenuNode leaf{Kind::Item, "leaf", std::move(label), true, false, {}};
        MenuNode inner{Kind::Submenu, "inner", "", true, false, {leaf}};
        return MenuLayout{{Kind::Submenu, "outer", "", true, false, {inner}}};
    };
    const std::size_t short_label = held_bytes(nested("x"));
    // 1000 more label bytes add exactly 1000 held bytes, so the leaf's text is counted at depth
    // two.
    EXPECT_EQ(held_bytes(nested("x" + std::string(1000, 'y'))), short_label + 1000);
    // Even the shortest nested layout is charged more than an empty one, which is charged nothing.
    EXPECT_GT(short_label, held_bytes(MenuLayout{}));
    EXPECT_EQ(held_bytes(MenuLayout{}), 0u);
}

TEST(RetryDelay, DoublesFrom50MsToASecondAndStopsAfterAFewSeconds) {
    using std::chrono::milliseconds;
    // Indexed by the number of failures. The pauses from one to nine add up to 5550 ms, past the
    // five-second limit, because the limit is checked against the pauses before each one.
    const std::optional<milliseconds> expected[] = {
        std::nullopt,                                                             // nothing refused yet
        milliseconds(50),   milliseconds(100),  milliseconds(200),  milliseconds(400), milliseconds(800),
        milliseconds(1000), milliseconds(1000), milliseconds(1000), milliseconds(1000),  // 5.55 s in all
        std::nullopt,       std::nullopt,
    };
    for (unsigned failures = 0; failures < std::size(expected); ++failures) {
        SCOPED_TRACE(failures);
        EXPECT_EQ(retry_delay(failures), expected[failures]);
    }
    // Far past the end there is still no pause.
    EXPECT_EQ(retry_delay(1000), std::nullopt);
}

}  // namespace
}  // namespace shell::tray
