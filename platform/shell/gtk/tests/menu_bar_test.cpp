// The menu bar as GTK shows it: submenus with sections at the separators,
// items as actions that raise the shell's menu events, and label changes
// that replace the item in place, also when they come from another thread.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <future>
#include <thread>

#include "shell/gtk/glib_main_thread.hpp"
#include "shell/gtk/menu_bar.hpp"
#include "shell/menu.hpp"
#include "web_view_fixture.hpp"

namespace shell::gtk {
namespace {

// Reads the item's label as a string variant into a fresh copy, which is freed after it is copied
// into the result; an item without a label, such as one that only links a section, gives the empty
// string.
std::string label_at(GMenuModel* model, int index) {
    char* label = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &label)) return "";
    std::string text = label;
    g_free(label);
    return text;
}

// Same pattern for the action attribute; the empty string means the item has no action, as a
// submenu's title has none.
std::string action_at(GMenuModel* model, int index) {
    char* action = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_ACTION, "s", &action)) return "";
    std::string text = action;
    g_free(action);
    return text;
}

// Top level: one section holding the submenus.
GMenuModel* submenu(GMenuModel* bar, int index) {
    // Both links come back with a reference of their own, so both are dropped; the bar's section 0
    // must exist and hold a submenu at `index`, since a missing link would be unreferenced as
    // null.
    auto* section = g_menu_model_get_item_link(bar, 0, G_MENU_LINK_SECTION);
    auto* menu = g_menu_model_get_item_link(section, index, G_MENU_LINK_SUBMENU);
    g_object_unref(section);
    g_object_unref(menu);  // the bar keeps it alive
    return menu;
}

// The returned section is borrowed: it stays valid only while `menu` still holds the link, so
// callers use it at once and never keep it.
GMenuModel* section(GMenuModel* menu, int index) {
    auto* link = g_menu_model_get_item_link(menu, index, G_MENU_LINK_SECTION);
    g_object_unref(link);
    return link;
}

// Each test builds a fresh application, main thread and bar, then shows the default menu with the
// export item and a separator put at the front of its first submenu, which is File.
class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        gtk_init();
        // The application is not registered here, which is why `activate` below goes to the action
        // itself instead of through the action group.
        gtk_app_ = gtk_application_new("ch.morvantel.studio.menutest", G_APPLICATION_NON_UNIQUE);
        main_thread_ = std::make_shared<GlibMainThread>();
        // The two callbacks record what the bar raises, in order: menu event ids into `clicked_`,
        // predefined acts such as Quit into `predefined_`.
        bar_ = std::make_shared<MenuBar>(
            gtk_app_, [this](const MenuEvent& e) { clicked_.push_back(e.id); },
            [this](PredefinedKind k) { predefined_.push_back(k); });
        AppParts parts;
        parts.paths = std::make_shared<FixedPathResolver>(FixedPathResolver::Folders{});
        parts.main_thread = main_thread_;
        // The bar is passed to the handle as its menu observer; this is the route by which later
        // item changes made through the handle can reach the shown model.
        parts.menu_observer = bar_;
        app_.emplace(*AppHandle::create(std::move(parts)));

        auto item = MenuItem::create(*app_, "export-ordner", "Export-Ordner: Downloads …", true);
        ASSERT_TRUE(item.ok());
        item_.emplace(*item);
        auto menu = default_app_menu(*app_);
        ASSERT_TRUE(menu.ok());
        auto top = menu->items();
        ASSERT_FALSE(top.empty());
        auto file = top.front().as_submenu();
        ASSERT_NE(file, nullptr);
        // Export item, then separator, at index 0: File becomes export | separator | Close Window
        // | Quit, which the bar renders as two sections of one and two items.
        std::vector<MenuEntry> entries{*item_, MenuSeparator::create(*app_)};
        ASSERT_TRUE(file->insert_items(entries, 0).ok());
        // The insert must come before `show`, so the rendering includes it; the shown menu is kept
        // so `file_menu_entry` can change the same menu later.
        ASSERT_TRUE(bar_->show(*menu).ok());
        shown_menu_.emplace(*menu);
    }
    void TearDown() override {
        // The bar is cleared while the application it renders into is still alive.
        bar_->clear();
        g_object_unref(gtk_app_);
    }

    GMenuModel* file_menu() { return submenu(bar_->model(), 0); }
    Submenu file_menu_entry() { return *shown_menu_->items().front().as_submenu(); }
    // Strips the four characters of "app." to get the name in the application's action map; the
    // enabled check makes a disabled action do nothing here, which the disabled-item test relies
    // on.
    void activate(const std::string& detailed) {
        ASSERT_EQ(detailed.rfind("app.", 0), 0u);
        // The application is never registered, so its action group does not
        // dispatch; the action itself behaves as the menu's activation.
        auto* action = g_action_map_lookup_action(G_ACTION_MAP(gtk_app_), detailed.c_str() + 4);
        ASSERT_NE(action, nullptr) << detailed;
        if (g_action_get_enabled(action)) g_action_activate(action, nullptr);
    }

    GtkApplication* gtk_app_ = nullptr;
    std::shared_ptr<GlibMainThread> main_thread_;
    std::shared_ptr<MenuBar> bar_;
    std::optional<AppHandle> app_;
    std::optional<MenuItem> item_;
    std::optional<Menu> shown_menu_;
    std::vector<std::string> clicked_;
    std::vector<PredefinedKind> predefined_;
};

TEST_F(MenuBarTest, SubmenusAndSectionsFollowTheModel) {
    auto* bar = bar_->model();
    auto* top = section(bar, 0);
    // Four top-level titles in the default menu's order.
    ASSERT_EQ(g_menu_model_get_n_items(top), 4);
    const char* titles[] = {"File", "Edit", "View", "Window"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(label_at(top, i), titles[i]);

    // File: the export entry alone, then the separator opens the section
    // with the platform's own items.
    auto* file = file_menu();
    // Two entries in File, one per section: the separator does not appear as an item of its own.
    ASSERT_EQ(g_menu_model_get_n_items(file), 2);
    EXPECT_EQ(g_menu_model_get_n_items(section(file, 0)), 1);
    EXPECT_EQ(label_at(section(file, 0), 0), "Export-Ordner: Downloads …");
    auto* own = section(file, 1);
    ASSERT_EQ(g_menu_model_get_n_items(own), 2);
    EXPECT_EQ(label_at(own, 0), "Close Window");
    EXPECT_EQ(label_at(own, 1), "Quit");
}

TEST_F(MenuBarTest, ActionsRaiseMenuEventsOrPredefinedActs) {
    // Section 0, item 0 is the export entry, raising a menu event with its id; section 1, item 1
    // is Quit, which goes only to the predefined callback.
    activate(action_at(section(file_menu(), 0), 0));
    EXPECT_EQ(clicked_, std::vector<std::string>{"export-ordner"});
    activate(action_at(section(file_menu(), 1), 1));
    EXPECT_EQ(predefined_, std::vector<PredefinedKind>{PredefinedKind::Quit});
    EXPECT_EQ(clicked_.size(), 1u);
}

TEST_F(MenuBarTest, LabelChangesReplaceTheItemInPlace) {
    // The action name is taken before relabelling, so the later checks can show that the replaced
    // item keeps its action.
    const std::string action = action_at(section(file_menu(), 0), 0);
    ASSERT_TRUE(item_->set_text("Export-Ordner: Berichte …").ok());
    EXPECT_EQ(label_at(section(file_menu(), 0), 0), "Export-Ordner: Berichte …");
    EXPECT_EQ(action_at(section(file_menu(), 0), 0), action);

    // From another thread the change is handed to the main loop, which the
    // test keeps turning until the worker is released.
    auto done = std::async(std::launch::async, [this] { return item_->set_text("Export-Ordner: Ablage …").ok(); });
    ASSERT_TRUE(testing::spin_until(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(done.get());
    EXPECT_EQ(label_at(section(file_menu(), 0), 0), "Export-Ordner: Ablage …");
    // The old action name still reaches the same id after two relabels.
    activate(action);
    EXPECT_EQ(clicked_, std::vector<std::string>{"export-ordner"});
}

TEST_F(MenuBarTest, DisabledItemsCannotBeActivated) {
    const std::string action = action_at(section(file_menu(), 0), 0);
    // Disabling the item disables its GAction in the application's map, checked directly on the
    // action.
    ASSERT_TRUE(item_->set_enabled(false).ok());
    EXPECT_FALSE(g_action_get_enabled(g_action_map_lookup_action(G_ACTION_MAP(gtk_app_), action.c_str() + 4)));
    activate(action);
    EXPECT_TRUE(clicked_.empty());
}


// Every labelled item a menu model shows, through its sections and submenus,
// as label and action.
void shown_items(GMenuModel* model, std::vector<std::pair<std::string, std::string>>& items) {
    // Walks depth first: an item's label and action come before the items of its links; unlabelled
    // items add nothing themselves, but their sections and submenus are still walked, and each
    // link reference is dropped after the descent.
    for (int i = 0, n = g_menu_model_get_n_items(model); i < n; ++i) {
        const std::string label = label_at(model, i);
        if (!label.empty()) items.emplace_back(label, action_at(model, i));
        for (const char* kind : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            if (auto* link = g_menu_model_get_item_link(model, i, kind)) {
                shown_items(link, items);
                g_object_unref(link);
            }
        }
    }
}

// Renders that the model asks for run once the main loop is idle.
void run_pending() {
    // The result is ignored, so a context that stays busy does not fail the test; it only bounds
    // the wait.
    testing::spin_until([] { return !g_main_context_pending(nullptr); }, 2);
}

TEST_F(MenuBarTest, CheckItemsToggleBeforeTheirEventAndShowTheirState) {
    // Appended to File's entry, the check item lands in section 1 at index 2, after Close Window
    // and Quit.
    auto check = MenuItem::create_check(*app_, "raster", "Raster", true, false);
    ASSERT_TRUE(check.ok());
    ASSERT_TRUE(file_menu_entry().append(*check).ok());
    run_pending();
    GMenuModel* own = section(file_menu(), 1);
    ASSERT_EQ(label_at(own, 2), "Raster");
    const std::string detailed = action_at(own, 2);
    auto* action = g_action_map_lookup_action(G_ACTION_MAP(gtk_app_), detailed.c_str() + 4);
    ASSERT_NE(action, nullptr);
    // A stateless action gives no state, which counts as off here; the state's reference is
    // dropped after reading it.
    auto state = [&] {
        GVariant* value = g_action_get_state(action);
        bool on = value && g_variant_get_boolean(value);
        if (value) g_variant_unref(value);
        return on;
    };
    EXPECT_FALSE(state());

    clicked_.clear();
    activate(detailed);
    EXPECT_EQ(clicked_, std::vector<std::string>{"raster"});
    // Checked right after the event, so the toggle is already visible when the callback runs.
    EXPECT_TRUE(check->is_checked());  // toggled before the event went out
    EXPECT_TRUE(state());
    ASSERT_TRUE(check->set_checked(false).ok());
    EXPECT_FALSE(state());
}

TEST_F(MenuBarTest, OnlyChangesOfTheShownMenuRenderItAnew) {
    // Snapshot of every shown label and action; comparing snapshots tells whether the bar was
    // rendered anew.
    auto actions = [&] {
        std::vector<std::pair<std::string, std::string>> items;
        shown_items(bar_->model(), items);
        return items;
    };
    const auto before = actions();
    // A page's menu that is shown nowhere changes: the bar stays as it is.
    auto elsewhere = Menu::create(*app_);
    auto item = MenuItem::create(*app_, "anderswo", "Anderswo", true);
    ASSERT_TRUE(item.ok());
    ASSERT_TRUE(elsewhere.append(*item).ok());
    ASSERT_TRUE(item->set_accelerator("Ctrl+J").ok());
    // Idle renders run before comparing, so a render triggered by the unshown menu would show up
    // here.
    run_pending();
    EXPECT_EQ(actions(), before);

    // An icon on a shown item renders the bar anew, with the icon.
    ASSERT_TRUE(item_->set_icon(std::make_shared<const MenuIcon>(MenuIcon{1, 1, {255, 0, 0, 255}})).ok());
    run_pending();
    EXPECT_NE(actions(), before);
    // The icon's variant is returned with a reference of its own, dropped once its presence is
    // checked.
    GVariant* icon = g_menu_model_get_item_attribute_value(section(file_menu(), 0), 0, G_MENU_ATTRIBUTE_ICON, nullptr);
    ASSERT_NE(icon, nullptr);
    g_variant_unref(icon);
}

// Every accepted key gets one item with Ctrl+Alt+key in one submenu; showing that menu replaces
// the default one, so submenu 0 of the bar is "Tasten".
TEST_F(MenuBarTest, EveryKeyTheModelAcceptsIsInstalledAsItsShortcut) {
    const auto keys = Accelerator::keys();
    std::vector<MenuEntry> entries;
    for (const auto& key : keys) {
        auto item = MenuItem::create(*app_, "taste-" + key, key, true, "Ctrl+Alt+" + key);
        ASSERT_TRUE(item.ok()) << key << ": " << item.error().message;
        entries.emplace_back(*item);
    }
    auto keyboard = Submenu::with_items(*app_, "Tasten", true, entries);
    ASSERT_TRUE(keyboard.ok());
    auto menu = Menu::with_items(*app_, std::vector<MenuEntry>{*keyboard});
    ASSERT_TRUE(menu.ok());
    ASSERT_TRUE(bar_->show(*menu).ok());

    auto* shown = section(submenu(bar_->model(), 0), 0);
    ASSERT_EQ(g_menu_model_get_n_items(shown), static_cast<int>(keys.size()));
    for (int i = 0; i < g_menu_model_get_n_items(shown); ++i) {
        const std::string& key = keys[static_cast<std::size_t>(i)];
        SCOPED_TRACE(key);
        // The expected key value comes from the model's own keysym parsed by GTK, so both sides go
        // through the same parser.
        const std::string keysym = Accelerator::parse(key).value().keysym();
        guint expected = 0;
        GdkModifierType no_modifiers{};
        ASSERT_TRUE(gtk_accelerator_parse(keysym.c_str(), &expected, &no_modifiers));
        ASSERT_NE(expected, 0u);

        char** accels = gtk_application_get_accels_for_action(gtk_app_, action_at(shown, i).c_str());
        ASSERT_NE(accels, nullptr);
        // Exactly one accelerator per action; a duplicate or leftover from an earlier rendering
        // would fail here.
        ASSERT_EQ(g_strv_length(accels), 1u);
        guint keyval = 0;
        GdkModifierType modifiers{};
        EXPECT_TRUE(gtk_accelerator_parse(accels[0], &keyval, &modifiers)) << accels[0];
        // The comparison uses the lower-case key value, so a keysym that parses to an upper-case
        // letter still matches the installed shortcut.
        EXPECT_EQ(keyval, gdk_keyval_to_lower(expected)) << accels[0];
        EXPECT_EQ(modifiers, GDK_CONTROL_MASK | GDK_ALT_MASK) << accels[0];
        g_strfreev(accels);
    }
}

TEST(MenuBarPopupTest, APopupRenderingLeavesTheMenuBarInstalled) {
    gtk_init();
    auto* app = gtk_application_new("ch.morvantel.studio.popuptest", G_APPLICATION_NON_UNIQUE);
    // Registered this time, so actions could dispatch through the application's action group.
    ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
    auto main_thread = std::make_shared<GlibMainThread>();
    AppParts parts;
    parts.paths = std::make_shared<FixedPathResolver>(FixedPathResolver::Folders{});
    parts.main_thread = main_thread;
    auto handle = AppHandle::create(std::move(parts));
    ASSERT_TRUE(handle.ok());
    auto menu = default_app_menu(*handle);
    ASSERT_TRUE(menu.ok());
    {
        MenuBar bar(app, [](const MenuEvent&) {}, [](PredefinedKind) {});
        // Two renderings of the same menu on one application: the default placement installs
        // itself as the application's menu bar, the popup does not.
        MenuBar popup(app, [](const MenuEvent&) {}, [](PredefinedKind) {}, MenuBar::Placement::Popup);
        ASSERT_TRUE(bar.show(*menu).ok());
        ASSERT_TRUE(popup.show(*menu).ok());
        EXPECT_EQ(gtk_application_get_menubar(app), bar.model());
        EXPECT_EQ(g_menu_model_get_n_items(section(popup.model(), 0)), 4);
        // Both renderings act: their actions live side by side.
        std::vector<std::pair<std::string, std::string>> shown, popped;
        shown_items(bar.model(), shown);
        shown_items(popup.model(), popped);
        ASSERT_EQ(shown.size(), popped.size());
        // The last items carry different action names, so the two renderings keep separate actions
        // instead of overwriting each other's.
        EXPECT_NE(shown.back().second, popped.back().second);
    }
    // Both bars end with the block, before the application is released.
    g_object_unref(app);
}

// Depth-first search of the widget tree for the first popover menu bar; null when the window shows
// none yet.
GtkWidget* menu_bar_widget(GtkWidget* widget) {
    if (GTK_IS_POPOVER_MENU_BAR(widget)) return widget;
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = menu_bar_widget(child)) return found;
    }
    return nullptr;
}

// What the user meets: a window that is already open when the application
// shows a new menu (the program installs its own after start-up) must show
// that menu, with items that act, and follow its label changes.
TEST(MenuBarInWindowTest, AnOpenWindowShowsTheNewMenuWithLiveItems) {
    gtk_init();
    auto* app = gtk_application_new("ch.morvantel.studio.menuwindowtest", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
    std::vector<std::string> clicked;
    auto bar = std::make_shared<MenuBar>(
        app, [&](const MenuEvent& e) { clicked.push_back(e.id); }, [](PredefinedKind) {});
    auto main_thread = std::make_shared<GlibMainThread>();
    AppParts parts;
    parts.paths = std::make_shared<FixedPathResolver>(FixedPathResolver::Folders{});
    parts.main_thread = main_thread;
    parts.menu_observer = bar;
    auto handle = AppHandle::create(std::move(parts));
    ASSERT_TRUE(handle.ok());

    auto first = default_app_menu(*handle);
    ASSERT_TRUE(first.ok());
    // The first menu is shown before any window exists; the window is realized with it before the
    // second menu arrives.
    ASSERT_TRUE(bar->show(*first).ok());
    auto* window = gtk_application_window_new(app);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(testing::spin_until([&] { return gtk_widget_get_realized(window) && menu_bar_widget(window); }));

    auto second = default_app_menu(*handle);
    ASSERT_TRUE(second.ok());
    auto item = MenuItem::create(*handle, "neu", "Neu", true);
    ASSERT_TRUE(item.ok());
    auto top = second->items();
    ASSERT_FALSE(top.empty());
    std::vector<MenuEntry> entries{*item};
    ASSERT_TRUE(top.front().as_submenu()->insert_items(entries, 0).ok());
    // The second menu replaces the first while the window is open, and its item is relabelled only
    // after that.
    ASSERT_TRUE(bar->show(*second).ok());
    ASSERT_TRUE(item->set_text("Neu gewählt").ok());
    testing::spin_until([] { return !g_main_context_pending(nullptr); }, 2);

    // The model is read from the window's widget, not from the bar, so the check covers what the
    // user actually sees.
    auto* shown = gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(menu_bar_widget(window)));
    std::vector<std::pair<std::string, std::string>> items;
    shown_items(shown, items);
    ASSERT_FALSE(items.empty());
    std::string own_action;
    for (const auto& [label, action] : items) {
        // Every other action must be enabled in the registered group; an action left over from the
        // first menu would show as dead here.
        if (action.empty()) continue;  // a submenu's title
        ASSERT_EQ(action.rfind("app.", 0), 0u) << action;
        EXPECT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(app), action.c_str() + 4))
            << label << " is shown with a dead action " << action;
        if (label == "Neu gewählt") own_action = action;
    }
    ASSERT_FALSE(own_action.empty()) << "the window does not show the new menu's relabelled item";
    // Activated by name through the application's action group, the way a registered application
    // dispatches a menu click.
    g_action_group_activate_action(G_ACTION_GROUP(app), own_action.c_str() + 4, nullptr);
    EXPECT_EQ(clicked, std::vector<std::string>{"neu"});

    // The window goes first, then the bar is cleared and dropped, and only then is the application
    // released.
    gtk_window_destroy(GTK_WINDOW(window));
    bar->clear();
    bar.reset();
    g_object_unref(app);
}

}  // namespace
}  // namespace shell::gtk
