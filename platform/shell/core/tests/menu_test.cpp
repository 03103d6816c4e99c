/*
 * Checks the menu model's entries and the parser for keyboard shortcuts. describe() flattens a
 * list of entries into one string per entry, so whole menus can be compared against tables. The
 * tests build the default application menu and insert and remove entries of submenus. They change
 * items from the test thread, from the main thread and from several threads at once, and read what
 * a recording observer saw, including that each change is reported on the main thread. Further
 * tests follow how long a charge borne by an entry stays alive, and which shortcut texts parse to
 * which keys and keysyms.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/menu.hpp"
#include "shell/test_app.hpp"

namespace shell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One line per entry: "item:<id>", "sub:<title>", "pre:<text>", "sep".
std::vector<std::string> describe(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) {
        switch (entry.kind()) {
            case MenuEntryKind::Item: out.push_back("item:" + entry.as_item()->id()); break;
            case MenuEntryKind::Submenu: out.push_back("sub:" + entry.as_submenu()->title()); break;
            case MenuEntryKind::Predefined: out.push_back("pre:" + entry.as_predefined()->text()); break;
            case MenuEntryKind::Separator: out.push_back("sep"); break;
        }
    }
    return out;
}

MenuItem item(const AppHandle& app, std::string id) {
    return MenuItem::create(app, id, "Text " + id, true).value();
}

TEST(DefaultMenu, HasTheLinuxSubmenusWithPredefinedItems) {
    TestApp test({});
    auto menu = default_app_menu(test.app);
    ASSERT_TRUE(menu.ok());
    auto top = menu->items();
    EXPECT_THAT(describe(top), ElementsAre("sub:File", "sub:Edit", "sub:View", "sub:Window"));

    struct Expected {
        std::size_t index;
        std::vector<std::string> entries;
    };
    const Expected table[] = {
        {0, {"pre:Close Window", "pre:Quit"}},
        {1, {"pre:Undo", "pre:Redo", "sep", "pre:Cut", "pre:Copy", "pre:Paste", "sep", "pre:Select All"}},
        {2, {"pre:Fullscreen"}},
        {3, {"pre:Minimize", "pre:Maximize", "sep", "pre:Close Window"}},
    };
    for (const auto& expected : table) {
        SCOPED_TRACE(expected.index);
        // A null here means the top entry is not a submenu; the ASSERT stops before it is
        // dereferenced.
        const Submenu* sub = top[expected.index].as_submenu();
        ASSERT_NE(sub, nullptr);
        EXPECT_THAT(describe(sub->items()), ElementsAreArray(expected.entries));
    }
    const Submenu* file = top[0].as_submenu();
    // The table compares texts only, so the kind of File's second entry is checked on its own.
    EXPECT_EQ(file->items()[1].as_predefined()->kind(), PredefinedKind::Quit);
}

TEST(DefaultMenu, GivesEveryEntryItsOwnId) {
    TestApp test({});
    auto menu = default_app_menu(test.app).value();
    // The menu's own id goes in with those of its submenus and all their entries. "Close Window"
    // appears under both File and Window, so equal texts must still get distinct ids.
    std::vector<std::string> ids{menu.id()};
    const auto tops = menu.items();
    for (const auto& top : tops) {
        ids.push_back(top.id());
        const auto entries = top.as_submenu()->items();
        for (const auto& entry : entries) ids.push_back(entry.id());
    }
    std::sort(ids.begin(), ids.end());
    // After sorting, any duplicate sits next to its twin, so finding no equal neighbours shows
    // every id is unique.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(Submenu, InsertsSeveralItemsFromAPositionOn) {
    struct Case {
        std::size_t position;
        bool ok;
        std::vector<std::string> after;
    };
    // In a two-entry submenu, positions 0 to 2 insert before the first entry, between the two, and
    // after the last. Position 3 lies past the end and is refused, leaving the items as they were.
    const Case cases[] = {
        {0, true, {"item:x", "item:y", "item:a", "item:b"}},
        {1, true, {"item:a", "item:x", "item:y", "item:b"}},
        {2, true, {"item:a", "item:b", "item:x", "item:y"}},
        {3, false, {"item:a", "item:b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        TestApp test({});
        const MenuEntry start[] = {item(test.app, "a"), item(test.app, "b")};
        auto sub = Submenu::with_items(test.app, "File", true, start).value();
        const MenuEntry added[] = {item(test.app, "x"), item(test.app, "y")};
        // Changes are counted from here on, so whatever creating the entries reported is left out.
        const std::size_t changes_before = test.observer->changes().size();
        EXPECT_EQ(sub.insert_items(added, c.position).ok(), c.ok);
        EXPECT_THAT(describe(sub.items()), ElementsAreArray(c.after));
        auto changes = test.observer->changes();
        // A successful insert of two entries reports one Items change for the submenu, not one per
        // entry; a refused insert reports nothing.
        ASSERT_EQ(changes.size(), changes_before + (c.ok ? 1 : 0));
        if (c.ok) {
            EXPECT_EQ(changes.back().what, RecordingMenuObserver::Change::What::Items);
            EXPECT_EQ(changes.back().id, sub.id());
            EXPECT_TRUE(changes.back().on_main_thread);
        }
    }
}

TEST(Submenu, RefusesToContainItself) {
    TestApp test({});
    auto outer = Submenu::create(test.app, "Außen", true);
    auto inner = Submenu::create(test.app, "Innen", true);
    ASSERT_TRUE(outer.append(inner).ok());
    // Putting `outer` into itself is a direct cycle, and putting it into its own child `inner` is
    // an indirect one; both are refused.
    EXPECT_FALSE(outer.append(outer).ok());
    EXPECT_FALSE(inner.append(outer).ok());
    EXPECT_THAT(describe(inner.items()), ElementsAre());
    EXPECT_THAT(describe(outer.items()), ElementsAre("sub:Innen"));
}

TEST(Submenu, RefusesEntriesOfAnotherApplication) {
    TestApp first({});
    TestApp second({});
    auto sub = Submenu::create(first.app, "File", true);
    EXPECT_FALSE(sub.append(item(second.app, "fremd")).ok());
    EXPECT_TRUE(sub.items().empty());
}

TEST(Submenu, RemovesEntriesByIdentityOrPositionAndSaysSo) {
    TestApp test({});
    const MenuEntry start[] = {item(test.app, "a"), item(test.app, "b"), item(test.app, "c")};
    auto sub = Submenu::with_items(test.app, "File", true, start).value();
    const std::size_t before = test.observer->changes().size();
    // start[1] is "b"; once it is removed the same entry is no longer found, so the second remove
    // fails.
    ASSERT_TRUE(sub.remove(start[1]).ok());
    EXPECT_FALSE(sub.remove(start[1]).ok());  // no longer there
    // With "b" gone, position 1 holds "c", which remove_at returns. Afterwards only one entry is
    // left, so position 1 is out of range.
    auto removed = sub.remove_at(1);
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(removed->id(), "c");
    EXPECT_FALSE(sub.remove_at(1).ok());
    EXPECT_THAT(describe(sub.items()), ElementsAre("item:a"));
    auto changes = test.observer->changes();
    // Only the two successful removals are reported, one change each.
    ASSERT_EQ(changes.size(), before + 2);
    EXPECT_EQ(changes.back().what, RecordingMenuObserver::Change::What::Items);
    EXPECT_EQ(changes.back().id, sub.id());

    ASSERT_TRUE(sub.set_title("Datei").ok());
    ASSERT_TRUE(sub.set_enabled(false).ok());
    EXPECT_EQ(sub.title(), "Datei");
    EXPECT_FALSE(sub.is_enabled());
    // After the title and enabled state change, the last recorded change is still of kind Items.
    EXPECT_EQ(test.observer->changes().back().what, RecordingMenuObserver::Change::What::Items);
}

TEST(MenuItem, CheckStateShortcutAndIconChangeOnTheMainThread) {
    using What = RecordingMenuObserver::Change::What;
    TestApp test({});
    auto check = MenuItem::create_check(test.app, "raster", "Raster", true, true).value();
    auto plain = MenuItem::create(test.app, "neu", "Neu", true).value();
    EXPECT_TRUE(check.is_checkable());
    EXPECT_TRUE(check.is_checked());
    EXPECT_FALSE(plain.is_checkable());
    // Only an item made by create_check is checkable; setting the check on a plain item is
    // refused.
    EXPECT_FALSE(plain.set_checked(true).ok());

    ASSERT_TRUE(check.set_checked(false).ok());
    EXPECT_FALSE(check.is_checked());
    ASSERT_TRUE(plain.set_accelerator("Ctrl+N").ok());
    ASSERT_EQ(plain.accelerator().value().key, "N");
    EXPECT_FALSE(plain.set_accelerator("Ctrl+").ok());
    EXPECT_EQ(plain.accelerator().value().key, "N");  // a bad text changes nothing
    ASSERT_TRUE(plain.set_accelerator(std::nullopt).ok());
    EXPECT_FALSE(plain.accelerator().has_value());
    // A 1 by 1 icon with one RGBA pixel, four bytes.
    ASSERT_TRUE(plain.set_icon(std::make_shared<const MenuIcon>(MenuIcon{1, 1, {1, 2, 3, 4}})).ok());
    ASSERT_NE(plain.icon(), nullptr);
    EXPECT_EQ(plain.icon()->rgba.size(), 4u);

    std::vector<std::pair<What, std::string>> seen;
    for (const auto& change : test.observer->changes()) {
        EXPECT_TRUE(change.on_main_thread);
        seen.emplace_back(change.what, change.id);
    }
    // Only the successful changes appear, in order: unchecking reports Checked, while setting a
    // shortcut, clearing it and setting the icon each report Looks. The refused set_checked and
    // the bad shortcut report nothing.
    EXPECT_EQ(seen, (std::vector<std::pair<What, std::string>>{
                        {What::Checked, "raster"}, {What::Looks, "neu"}, {What::Looks, "neu"}, {What::Looks, "neu"}}));
}

TEST(MenuItem, SetTextFromAnotherThreadIsCarriedOutOnTheMainThread) {
    TestApp test({});
    auto entry = MenuItem::create(test.app, "export-ordner", "alt", true).value();
    // The test body is not on the main thread, so the change is carried out there, and set_text
    // still reports its outcome to this caller.
    ASSERT_TRUE(entry.set_text("neu").ok());
    EXPECT_EQ(entry.text(), "neu");
    auto changes = test.observer->changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].what, RecordingMenuObserver::Change::What::Text);
    EXPECT_EQ(changes[0].id, "export-ordner");
    EXPECT_EQ(changes[0].text, "neu");
    EXPECT_TRUE(changes[0].on_main_thread);
}

TEST(MenuItem, SetTextOnTheMainThreadRunsInline) {
    TestApp test({});
    auto entry = MenuItem::create(test.app, "e", "alt", true).value();
    // Starts as a failure, so the check below also proves the lambda ran.
    Status inner = fail("not run");
    // set_text is called from inside a task already running on the main thread and must complete
    // there.
    ASSERT_TRUE(test.main_thread->run_sync([&] { inner = entry.set_text("neu"); }).ok());
    EXPECT_TRUE(inner.ok());
    EXPECT_EQ(entry.text(), "neu");
}

TEST(MenuItem, ConcurrentChangesAreSerialisedAndAllReported) {
    TestApp test({});
    auto entry = MenuItem::create(test.app, "e", "start", true).value();
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            // 6 threads of 50 calls each give the 300 changes counted below, each reported once.
            for (int i = 0; i < 50; ++i) EXPECT_TRUE(entry.set_text(std::to_string(t)).ok());
        });
    }
    for (auto& thread : threads) thread.join();
    auto changes = test.observer->changes();
    ASSERT_EQ(changes.size(), 300u);
    for (const auto& change : changes) EXPECT_TRUE(change.on_main_thread);
    // Changes are applied one at a time on the main thread, so the order of reports matches the
    // order in which they took effect.
    EXPECT_EQ(entry.text(), changes.back().text);  // the last change reported is the one that stands
}

TEST(MenuItem, ChangesFailWithoutTheApplicationOrItsMainThread) {
    std::optional<MenuItem> orphan;
    {
        TestApp test({});
        // The item outlives the TestApp that made it.
        orphan = MenuItem::create(test.app, "e", "alt", true).value();
    }
    EXPECT_FALSE(orphan->set_text("neu").ok());
    EXPECT_EQ(orphan->text(), "alt");

    TestApp test({});
    auto entry = MenuItem::create(test.app, "e", "alt", true).value();
    // With the main thread stopped no change can be carried out, so both calls fail and neither
    // value moves.
    test.main_thread->stop();
    EXPECT_FALSE(entry.set_text("neu").ok());
    EXPECT_FALSE(entry.set_enabled(false).ok());
    EXPECT_EQ(entry.text(), "alt");
    EXPECT_TRUE(entry.is_enabled());
}

// A charge lives exactly as long as its entry keeps the texts it pays for:
// past the maker's handle while a menu still shows the entry, and no
// longer than the next text, or the entry, once that goes.
TEST(MenuEntryCharge, LastsWhileTheEntryKeepsItsTextsAndNoLonger) {
    TestApp test({});
    // One menu serves all cases; each case removes its entry again, as the final check confirms.
    auto menu = Menu::create(test.app);
    struct Case {
        const char* what;
        std::function<MenuEntry()> make;
        std::function<Status(const MenuEntry&, TextCharge)> change;
    };
    const std::vector<Case> cases{
        {"item", [&] { return MenuEntry(item(test.app, "a")); },
         [](const MenuEntry& e, TextCharge c) { return e.as_item()->set_text("neu", std::move(c)); }},
        {"submenu", [&] { return MenuEntry(Submenu::create(test.app, "Datei", true)); },
         [](const MenuEntry& e, TextCharge c) { return e.as_submenu()->set_title("neu", std::move(c)); }},
        {"predefined", [&] { return MenuEntry(PredefinedMenuItem::create(test.app, PredefinedKind::Quit, "Ende")); },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = std::make_shared<int>(1);
        // The weak pointer watches the charge without keeping it alive.
        std::weak_ptr<const void> first_alive = first;
        std::optional<MenuEntry> entry = c.make();
        // The local pointer gives up its share, so from here the charge lives only through what
        // the entry keeps.
        entry->bear(std::move(first));
        ASSERT_TRUE(menu.append(*entry).ok());
        // `shown` keeps a reference for later steps; resetting the maker's handle must not end the
        // charge while the menu still holds the entry.
        std::optional<MenuEntry> shown = *entry;
        entry.reset();
        EXPECT_FALSE(first_alive.expired()) << "the menu still shows the entry";

        std::weak_ptr<const void> last_alive = first_alive;
        // The predefined case has no change function and keeps its first charge to the end.
        if (c.change) {
            auto second = std::make_shared<int>(2);
            last_alive = second;
            // The new text comes with its own charge, which replaces the old one.
            ASSERT_TRUE(c.change(*shown, std::move(second)).ok());
            EXPECT_TRUE(first_alive.expired()) << "the old text went with its charge";
            EXPECT_FALSE(last_alive.expired());
        }
        ASSERT_TRUE(menu.remove(*shown).ok());
        // Taken out of the menu but still referenced by `shown`, the entry keeps its charge.
        EXPECT_FALSE(last_alive.expired());
        shown.reset();
        // The main thread lets go of a change's captures after it has answered.
        ASSERT_TRUE(test.main_thread->drain().ok());
        EXPECT_TRUE(last_alive.expired()) << "nothing holds the entry any more";
    }
    EXPECT_TRUE(menu.items().empty());
}

TEST(MenuItem, RejectsAnUnreadableShortcut) {
    TestApp test({});
    // "Hyper" is not a modifier the parser knows, so creating the item fails outright.
    EXPECT_FALSE(MenuItem::create(test.app, "e", "E", true, "Ctrl+Hyper+E").ok());
    auto with = MenuItem::create(test.app, "e", "E", true, "CmdOrCtrl+Shift+e");
    ASSERT_TRUE(with.ok());
    ASSERT_TRUE(with->accelerator().has_value());
    // "CmdOrCtrl" counts as Control, and the letter is stored in upper case.
    EXPECT_EQ(with->accelerator()->key, "E");
    EXPECT_EQ(with->accelerator()->modifiers, Accelerator::Control | Accelerator::Shift);
}

TEST(Accelerator, Parses) {
    struct Case {
        const char* text;
        bool ok;
        unsigned modifiers;
        const char* key;
    };
    // Letters are stored in upper case and named keys in one spelling: "pageup" becomes "PageUp"
    // and "f12" becomes "F12". "Option" counts as Alt and "Meta" as Super. The refused texts have
    // an empty part, only modifiers, the key before a modifier, a function key number out of
    // range, a misspelled name, or a character that is no listed key.
    const Case cases[] = {
        {"Q", true, 0, "Q"},
        {"ctrl+q", true, Accelerator::Control, "Q"},
        {"Control+Alt+Delete", true, Accelerator::Control | Accelerator::Alt, "Delete"},
        {"Super+Shift+f12", true, Accelerator::Super | Accelerator::Shift, "F12"},
        {"Option+,", true, Accelerator::Alt, ","},
        {"Meta+pageup", true, Accelerator::Super, "PageUp"},
        {"", false, 0, ""},
        {"Ctrl+", false, 0, ""},
        {"Ctrl++", false, 0, ""},
        {"+Q", false, 0, ""},
        {"Ctrl+F25", false, 0, ""},
        {"Ctrl+F0", false, 0, ""},
        {"Ctrl+Shift", false, 0, ""},
        {"Q+Ctrl", false, 0, ""},
        {"Ctrl+Enterr", false, 0, ""},
        {"Ctrl+>", true, Accelerator::Control, ">"},
        {"Ctrl+&", true, Accelerator::Control, "&"},
        {"Ctrl+ä", false, 0, ""},
        {"Ctrl+ ", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Accelerator::parse(c.text);
        ASSERT_EQ(parsed.ok(), c.ok);
        // A refused text has no modifiers or key to compare.
        if (!c.ok) continue;
        EXPECT_EQ(parsed->modifiers, c.modifiers);
        EXPECT_EQ(parsed->key, c.key);
    }
}

TEST(Accelerator, NamesEveryKeyItAcceptsByItsKeysym) {
    struct Case {
        const char* text;
        const char* keysym;
    };
    // Keys map to keysym names, so "Enter" gives "Return", and both "," and "Comma" give "comma".
    const Case cases[] = {
        {"Ctrl+q", "q"},         {"Ctrl+7", "7"},          {"F12", "F12"},          {"Enter", "Return"},
        {"Backspace", "BackSpace"}, {"PageDown", "Page_Down"}, {"Plus", "plus"},     {"Ctrl+>", "greater"},
        {"Ctrl+&", "ampersand"}, {"Ctrl+/", "slash"},     {"Ctrl+=", "equal"},     {"Ctrl+\\", "backslash"},
        {"Ctrl+,", "comma"},     {"Ctrl+Comma", "comma"}, {"Alt+`", "grave"},      {"Ctrl+~", "asciitilde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Accelerator::parse(c.text);
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;
        EXPECT_EQ(parsed->keysym(), c.keysym);
    }

    // Each listed key parses to itself, and its keysym is a name of
    // letters, digits and underscores, never a bare symbol a toolkit would
    // take for part of its own syntax.
    const auto keys = Accelerator::keys();
    // The total pins the number of listed keys, so adding or dropping a key means updating this
    // count.
    EXPECT_EQ(keys.size(), 26u + 10u + 31u + 24u + 19u);
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        // Every listed key must come back unchanged after parsing, so the list holds only the
        // spellings the parser stores.
        auto parsed = Accelerator::parse("Shift+" + key);
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;
        EXPECT_EQ(parsed->key, key);
        const std::string keysym = parsed->keysym();
        EXPECT_FALSE(keysym.empty());
        EXPECT_TRUE(std::all_of(keysym.begin(), keysym.end(),
                                [](unsigned char c) { return std::isalnum(c) || c == '_'; }));
    }
    // And nothing else of one ASCII character parses.
    for (int c = 1; c < 128; ++c) {
        const std::string key(1, static_cast<char>(c));
        // Letters are stored upper case, so 'q' counts as listed through "Q" and must parse, while
        // a character whose upper-case form is not listed must be refused.
        const std::string stored(1, static_cast<char>(std::toupper(c)));
        const bool listed = std::find(keys.begin(), keys.end(), stored) != keys.end();
        EXPECT_EQ(Accelerator::parse("Ctrl+" + key).ok(), listed) << c;
    }
}

}  // namespace
}  // namespace shell
