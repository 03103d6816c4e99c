/*
 * Implements the menu model. Items, predefined items, separators, submenus and menus are handles
 * to shared impls that keep a weak link to their application. Reads lock the impl's mutex on any
 * thread. Every change runs on the main thread through run_sync, so changes happen one at a time,
 * and the observer is told outside the lock. Container inserts first check ownership and, through
 * check_insert, nesting and size. They record holders with note_inserted and note_removed, so
 * those checks can find every container above a submenu.
 */
#include "shell/menu.hpp"

#include <algorithm>
#include <mutex>

#include "app_core.hpp"
#include "menu_bounds.hpp"
#include "menu_impl.hpp"

namespace shell {

namespace {

// Carries out a change of the model on the main thread and waits for it.
template <class F>
Status change_on_main_thread(const WeakAppHandle& weak, F change) {
    // Fails once every AppHandle is gone; the task keeps its own copy of the handle, so the core
    // outlives the change.
    auto app = weak.upgrade();
    if (!app) return fail("the application of this menu entry is gone");
    return app->main_thread().run_sync([app = *app, change = std::move(change)]() mutable { change(app); });
}

}  // namespace

std::string_view default_text(PredefinedKind kind) {
    switch (kind) {
        case PredefinedKind::About: return "About";
        case PredefinedKind::Hide: return "Hide";
        case PredefinedKind::HideOthers: return "Hide Others";
        case PredefinedKind::ShowAll: return "Show All";
        case PredefinedKind::CloseWindow: return "Close Window";
        case PredefinedKind::Quit: return "Quit";
        case PredefinedKind::Undo: return "Undo";
        case PredefinedKind::Redo: return "Redo";
        case PredefinedKind::Cut: return "Cut";
        case PredefinedKind::Copy: return "Copy";
        case PredefinedKind::Paste: return "Paste";
        case PredefinedKind::SelectAll: return "Select All";
        case PredefinedKind::Minimize: return "Minimize";
        case PredefinedKind::Maximize: return "Maximize";
        case PredefinedKind::Fullscreen: return "Fullscreen";
    }
    // Reached only for a value outside the listed kinds, which gets an empty text.
    return "";
}

// ---- MenuItem

namespace {

// No text means no accelerator, which counts as success; a parse error is passed on unchanged.
Result<std::optional<Accelerator>> parse_optional(std::optional<std::string_view> text) {
    if (!text) return std::optional<Accelerator>{};
    auto parsed = Accelerator::parse(*text);
    if (!parsed) return result::err(std::move(parsed).error());
    return std::optional<Accelerator>(std::move(*parsed));
}

// Changes fields of an item or a container under its lock on the main
// thread, then tells the observer through `notify`, outside the lock.
template <class Impl, class Set, class Notify>
Status change_locked(const std::shared_ptr<Impl>& impl, Set set, Notify notify) {
    return change_on_main_thread(impl->app, [impl, set = std::move(set), notify](const AppHandle& app) mutable {
        {
            std::lock_guard lock(impl->mutex);
            set(*impl);
        }
        // Outside the lock, so an observer can read the item back through its getters, which take
        // the same non-recursive mutex.
        if (auto* observer = app.menu_observer()) notify(*observer, impl);
    });
}

template <class Set, class Notify>
Status change_item(const std::shared_ptr<detail::MenuItemImpl>& impl, Set set, Notify notify) {
    return change_locked(impl, std::move(set), [notify](MenuObserver& observer, const auto& changed) {
        // Wraps the impl back into a MenuItem handle for the observer.
        notify(observer, MenuItem::from_impl(changed));
    });
}

}  // namespace

// The accelerator is parsed before anything is built, so bad shortcut text yields an error and no
// item; the id is used as given.
Result<MenuItem> MenuItem::create(const AppHandle& app, std::string id, std::string text, bool enabled,
                                  std::optional<std::string_view> accelerator) {
    auto parsed = parse_optional(accelerator);
    if (!parsed) return result::err(std::move(parsed).error());
    auto impl = std::make_shared<detail::MenuItemImpl>();
    impl->accelerator = std::move(*parsed);
    impl->app = app.downgrade();
    impl->id = std::move(id);
    impl->text = std::move(text);
    impl->enabled = enabled;
    return MenuItem(std::move(impl));
}

Result<MenuItem> MenuItem::create_check(const AppHandle& app, std::string id, std::string text, bool enabled,
                                        bool checked, std::optional<std::string_view> accelerator) {
    auto item = create(app, std::move(id), std::move(text), enabled, accelerator);
    if (item) {
        // Written without the lock because the new item is not yet shared. checkable is set only
        // here, which is why is_checkable() reads it unlocked.
        item->impl_->checkable = true;
        item->impl_->checked = checked;
    }
    return item;
}

// The id is set only at creation, so it is read without the lock.
const std::string& MenuItem::id() const { return impl_->id; }

std::string MenuItem::text() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->text;
}

bool MenuItem::is_enabled() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->enabled;
}

std::optional<Accelerator> MenuItem::accelerator() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accelerator;
}

bool MenuItem::is_checkable() const { return impl_->checkable; }

bool MenuItem::is_checked() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->checked;
}

std::shared_ptr<const MenuIcon> MenuItem::icon() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->icon;
}

// Returns once the main thread has stored the text and the charge and called text_changed, so the
// observer sees the new values.
Status MenuItem::set_text(std::string text, TextCharge charge) const {
    return change_item(
        impl_,
        [text = std::move(text), charge = std::move(charge)](detail::MenuItemImpl& i) mutable {
            i.text = std::move(text);
            i.charge = std::move(charge);
        },
        [](MenuObserver& o, const MenuItem& item) { o.text_changed(item); });
}

Status MenuItem::set_enabled(bool enabled) const {
    return change_item(
        impl_, [enabled](detail::MenuItemImpl& i) { i.enabled = enabled; },
        [](MenuObserver& o, const MenuItem& item) { o.enabled_changed(item); });
}

Status MenuItem::set_checked(bool checked) const {
    // Refused on the calling thread, before anything is handed to the main thread.
    if (!impl_->checkable) return fail("menu item \"" + impl_->id + "\" is no check item");
    return change_item(
        impl_, [checked](detail::MenuItemImpl& i) { i.checked = checked; },
        [](MenuObserver& o, const MenuItem& item) { o.checked_changed(item); });
}

Status MenuItem::set_accelerator(std::optional<std::string_view> accelerator) const {
    // Parsed on the calling thread, so a bad shortcut leaves the item and the observer untouched.
    auto parsed = parse_optional(accelerator);
    if (!parsed) return result::err(std::move(parsed).error());
    return change_item(
        impl_, [value = std::move(*parsed)](detail::MenuItemImpl& i) { i.accelerator = value; },
        [](MenuObserver& o, const MenuItem& item) { o.looks_changed(item); });
}

Status MenuItem::set_icon(std::shared_ptr<const MenuIcon> icon) const {
    return change_item(
        impl_, [icon = std::move(icon)](detail::MenuItemImpl& i) { i.icon = icon; },
        [](MenuObserver& o, const MenuItem& item) { o.looks_changed(item); });
}

// ---- PredefinedMenuItem, MenuSeparator

PredefinedMenuItem PredefinedMenuItem::create(const AppHandle& app, PredefinedKind kind,
                                              std::optional<std::string> text) {
    auto impl = std::make_shared<detail::PlainEntryImpl>();
    impl->app = app.downgrade();
    // The counter is shared by every kind of entry: with a fresh counter, a separator then a
    // predefined item get "shell-separator-0" and "shell-predefined-1".
    impl->id = detail::AppAccess::entry_id(app, "predefined");
    impl->kind = kind;
    // With no text given the kind's default is used, e.g. Quit gives "Quit".
    impl->text = text ? std::move(*text) : std::string(default_text(kind));
    return PredefinedMenuItem(std::move(impl));
}

const std::string& PredefinedMenuItem::id() const { return impl_->id; }
PredefinedKind PredefinedMenuItem::kind() const { return impl_->kind; }
// Read without a lock because these fields are set only at creation.
const std::string& PredefinedMenuItem::text() const { return impl_->text; }

MenuSeparator MenuSeparator::create(const AppHandle& app) {
    auto impl = std::make_shared<detail::PlainEntryImpl>();
    impl->app = app.downgrade();
    impl->id = detail::AppAccess::entry_id(app, "separator");
    return MenuSeparator(std::move(impl));
}

const std::string& MenuSeparator::id() const { return impl_->id; }

// ---- MenuEntry

const std::string& MenuEntry::id() const {
    return std::visit([](const auto& entry) -> const std::string& { return entry.id(); }, value_);
}

void MenuEntry::bear(TextCharge charge) const {
    std::visit(
        [&charge](const auto& entry) {
            auto& impl = *entry.impl_;
            // Chosen at compile time: impls with a mutex take it, while the plain impl of
            // predefined items and separators has none.
            if constexpr (requires { impl.mutex; }) {
                std::lock_guard lock(impl.mutex);
                impl.charge = std::move(charge);
            } else {
                // Predefined items and separators never change after they are made.
                impl.charge = std::move(charge);
            }
        },
        value_);
}

// ---- MenuContainer

namespace {

std::shared_ptr<detail::ContainerImpl> make_container(const AppHandle& app, std::string_view what) {
    auto impl = std::make_shared<detail::ContainerImpl>();
    impl->app = app.downgrade();
    impl->id = detail::AppAccess::entry_id(app, what);
    return impl;
}

// Returns a copy, so callers can walk the items without holding the lock.
std::vector<MenuEntry> copy_items(const detail::ContainerImpl& impl) {
    std::lock_guard lock(impl.mutex);
    return impl.items;
}

}  // namespace

const std::string& MenuContainer::id() const { return impl_->id; }

std::vector<MenuEntry> MenuContainer::items() const { return copy_items(*impl_); }

// Measured with nothing added, as the container stands now.
MenuExtent MenuContainer::extent() const { return detail::measure(*impl_); }

Status MenuContainer::append(const MenuEntry& entry) const {
    // The end is found on the main thread, so that a change handed over
    // meanwhile cannot move it.
    return insert_items(std::span(&entry, 1), kAtEnd);
}

Status MenuContainer::insert_items(std::span<const MenuEntry> entries, std::size_t position) const {
    // Copied so the task owns its entries and can move them into the container.
    std::vector<MenuEntry> copies(entries.begin(), entries.end());
    Status outcome = result::ok_unit;
    // outcome is captured by reference. run_sync returns only after the task ran, or with an error
    // when it was dropped, and in that case handed is returned first.
    Status handed = change_on_main_thread(
        impl_->app, [impl = impl_, copies = std::move(copies), position, &outcome](const AppHandle& app) mutable {
            // All changes run here, one at a time, so the checks below still
            // hold when the items are inserted.
            auto owner_of = [](const MenuEntry& entry) {
                return std::visit([](const auto& e) { return e.impl_->app.upgrade(); }, entry.value_);
            };
            for (const auto& entry : copies) {
                // An entry whose application is gone upgrades to nullopt and fails here too.
                if (owner_of(entry) != std::optional<AppHandle>(app)) {
                    outcome = fail("menu entry \"" + entry.id() + "\" belongs to another application");
                    return;
                }
            }
            // Refuses a submenu placed inside itself, or a result too big or too deep. This runs
            // before any change, so a failing batch inserts nothing.
            if (outcome = detail::check_insert(impl, copies); !outcome) return;
            {
                std::lock_guard lock(impl->mutex);
                // kAtEnd becomes the size here, on the main thread, so the end is the end at the
                // moment of insertion.
                if (position == kAtEnd) position = impl->items.size();
                // A position equal to the size appends: with 3 entries, 3 appends and 4 fails.
                if (position > impl->items.size()) {
                    outcome = fail("position " + std::to_string(position) + " lies past the end of \"" + impl->id +
                                   "\" (" + std::to_string(impl->items.size()) + " entries)");
                    return;
                }
                // Records this container as a holder of each inserted submenu, so later checks
                // find it above them.
                detail::note_inserted(copies, impl);
                impl->items.insert(impl->items.begin() + static_cast<std::ptrdiff_t>(position),
                                   std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
            }
            if (auto* observer = app.menu_observer()) observer->items_changed(impl->id);
        });
    if (!handed) return handed;
    return outcome;
}

Status MenuContainer::remove(const MenuEntry& entry) const {
    Status outcome = result::ok_unit;
    Status handed = change_on_main_thread(impl_->app, [impl = impl_, entry, &outcome](const AppHandle& app) {
        {
            std::lock_guard lock(impl->mutex);
            // Takes the first equal entry, so an entry placed twice loses one place per call.
            auto it = std::find(impl->items.begin(), impl->items.end(), entry);
            if (it == impl->items.end()) {
                outcome = fail("menu entry \"" + entry.id() + "\" is not in \"" + impl->id + "\"");
                return;
            }
            // Drops one holder record, matching the one added for this place.
            detail::note_removed(*it, *impl);
            impl->items.erase(it);
        }
        if (auto* observer = app.menu_observer()) observer->items_changed(impl->id);
    });
    if (!handed) return handed;
    return outcome;
}

Result<MenuEntry> MenuContainer::remove_at(std::size_t position) const {
    std::optional<Result<MenuEntry>> outcome;
    Status handed = change_on_main_thread(impl_->app, [impl = impl_, position, &outcome](const AppHandle& app) {
        {
            std::lock_guard lock(impl->mutex);
            if (position >= impl->items.size()) {
                outcome = fail("position " + std::to_string(position) + " names no entry of \"" + impl->id +
                               "\" (" + std::to_string(impl->items.size()) + " entries)");
                return;
            }
            auto it = impl->items.begin() + static_cast<std::ptrdiff_t>(position);
            // Copied out before erasing, to be returned to the caller.
            outcome = *it;
            detail::note_removed(*it, *impl);
            impl->items.erase(it);
        }
        if (auto* observer = app.menu_observer()) observer->items_changed(impl->id);
    });
    if (!handed) return result::err(handed.error());
    // Reached only when the task ran, and every path of the task sets outcome.
    return std::move(*outcome);
}

// ---- Submenu, Menu

Submenu Submenu::create(const AppHandle& app, std::string title, bool enabled) {
    auto impl = make_container(app, "submenu");
    impl->title = std::move(title);
    impl->enabled = enabled;
    return Submenu(std::move(impl));
}

Result<Submenu> Submenu::with_items(const AppHandle& app, std::string title, bool enabled,
                                    std::span<const MenuEntry> items) {
    auto submenu = create(app, std::move(title), enabled);
    // The submenu starts empty, so inserting at 0 fills it in order. An insert error, such as an
    // entry of another application, is passed on and the submenu is discarded.
    return submenu.insert_items(items, 0).transform([&](result::Unit) { return submenu; });
}

std::string Submenu::title() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->title;
}

bool Submenu::is_enabled() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->enabled;
}

namespace {

template <class Set>
Status change_container(const std::shared_ptr<detail::ContainerImpl>& impl, Set set) {
    // Title and enabled changes are reported as items_changed with the submenu's own id.
    return change_locked(impl, std::move(set),
                         [](MenuObserver& observer, const auto& changed) { observer.items_changed(changed->id); });
}

}  // namespace

Status Submenu::set_title(std::string title, TextCharge charge) const {
    return change_container(impl_, [title = std::move(title), charge = std::move(charge)](detail::ContainerImpl& c) mutable {
        c.title = std::move(title);
        c.charge = std::move(charge);
    });
}

Status Submenu::set_enabled(bool enabled) const {
    return change_container(impl_, [enabled](detail::ContainerImpl& c) { c.enabled = enabled; });
}

Menu Menu::create(const AppHandle& app) { return Menu(make_container(app, "menu")); }

Result<Menu> Menu::with_items(const AppHandle& app, std::span<const MenuEntry> items) {
    auto menu = create(app);
    return menu.insert_items(items, 0).transform([&](result::Unit) { return menu; });
}

// ---- the default menu

namespace {

// A submenu from a list in which nullopt stands for a separator.
Result<MenuEntry> submenu_of(const AppHandle& app, std::string title,
                             std::initializer_list<std::optional<PredefinedKind>> kinds) {
    std::vector<MenuEntry> entries;
    for (const auto& kind : kinds) {
        if (kind) {
            entries.emplace_back(PredefinedMenuItem::create(app, *kind));
        } else {
            entries.emplace_back(MenuSeparator::create(app));
        }
    }
    // Every submenu of the default menu is enabled.
    return Submenu::with_items(app, std::move(title), true, entries);
}

}  // namespace

// Builds File, Edit, View and Window submenus of predefined items. CloseWindow appears in both
// File and Window as two separate items with their own ids. All four are built before the first
// result is checked, and the first error is returned.
Result<Menu> default_app_menu(const AppHandle& app) {
    using K = PredefinedKind;
    const std::optional<K> gap;
    std::vector<MenuEntry> top;
    for (auto sub : {submenu_of(app, "File", {K::CloseWindow, K::Quit}),
                     submenu_of(app, "Edit", {K::Undo, K::Redo, gap, K::Cut, K::Copy, K::Paste, gap, K::SelectAll}),
                     submenu_of(app, "View", {K::Fullscreen}),
                     submenu_of(app, "Window", {K::Minimize, K::Maximize, gap, K::CloseWindow})}) {
        if (!sub) return result::err(std::move(sub).error());
        top.push_back(std::move(*sub));
    }
    return Menu::with_items(app, top);
}

}  // namespace shell
