// The menu model. Program code builds menus from these handles; a backend
// walks them (kinds, ids, texts, predefined kinds, separators) to show
// them and follows later changes through a MenuObserver.
//
// Handles are cheap copies sharing one entry; == tells whether two
// handles name the same entry. Reading works from any thread. Every
// change is carried out on the main thread: a call from another thread
// hands it over and waits until it is done, so changes are serialised and
// the observer is always told on the main thread, after the change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/error.hpp"
#include "shell/rgba_picture.hpp"

namespace shell {

enum class MenuEntryKind { Item, Submenu, Predefined, Separator };

// Items whose action the backend carries out itself.
enum class PredefinedKind {
    About,
    Hide,
    HideOthers,
    ShowAll,
    CloseWindow,
    Quit,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Minimize,
    Maximize,
    Fullscreen,
};

// The English text a predefined item shows unless it is given one.
std::string_view default_text(PredefinedKind kind);

// A keyboard shortcut such as "Ctrl+Shift+S" or "CmdOrCtrl+Q".
struct Accelerator {
    enum Modifier : unsigned { Control = 1, Shift = 2, Alt = 4, Super = 8 };

    unsigned modifiers = 0;
    // One upper-case letter or digit, one ASCII punctuation character
    // other than "+" (such as ">" or "/"), "F1".."F24", or a named key:
    // Enter, Tab, Space, Backspace, Delete, Escape, Insert, Home, End,
    // PageUp, PageDown, Up, Down, Left, Right, Plus, Minus, Comma, Period.
    std::string key;

    // Modifiers: Ctrl/Control, CmdOrCtrl/CommandOrControl (Control here),
    // Shift, Alt/Option, Super/Meta; case does not matter.
    static Result<Accelerator> parse(std::string_view text);
    // Every key that parse() accepts, as it stores them.
    static std::vector<std::string> keys();

    // The key's X keysym name, which toolkits take in their shortcut
    // texts: "a", "5", "F5", "Return", "Page_Up", "greater" for ">".
    std::string keysym() const;

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// A click on a menu entry, named by the entry's id.
struct MenuEvent {
    std::string id;
};

// A picture shown beside an item's text, shared with whoever else shows it.
using MenuIcon = RgbaPicture;

// What an entry's id and texts cost the one who made it (the bytes a page's
// budget holds for them, say). The entry keeps it for as long as it lives
// with those texts, whichever menus still show it after its maker let go;
// the model never looks inside.
using TextCharge = std::shared_ptr<const void>;

class MenuItem;

// Told about changes of the model, on the main thread, after the change.
class MenuObserver {
public:
    virtual ~MenuObserver() = default;
    virtual void text_changed(const MenuItem& item) = 0;
    virtual void enabled_changed(const MenuItem& item) = 0;
    // The item list of the Menu or Submenu with this id changed, or the
    // submenu's own title or enabled state.
    virtual void items_changed(std::string_view container_id) = 0;
    // A check item's state changed.
    virtual void checked_changed(const MenuItem&) {}
    // An item's shortcut or icon changed.
    virtual void looks_changed(const MenuItem&) {}
};

namespace detail {
struct MenuItemImpl;
struct ContainerImpl;
struct PlainEntryImpl;
struct ContainerAccess;
}  // namespace detail

// How much a menu shows: its entries at every level, a submenu counted in
// each place it stands, and how deep its submenus nest (0: none).
struct MenuExtent {
    std::size_t entries = 0;
    std::size_t depth = 0;

    friend bool operator==(const MenuExtent&, const MenuExtent&) = default;
};

// What one menu may show, so that each of its renderers shows it whole and
// soon: the menu bar and a popup build a widget for each entry shown
// (some 0.4 ms each), and a tray icon's dbusmenu layout nests three D-Bus
// containers deeper with each submenu level, of the 64 D-Bus allows in
// all: 19 levels fit, 20 do not.
inline constexpr std::size_t kMaxMenuEntries = 1024;
inline constexpr std::size_t kMaxMenuDepth = 16;

// An item with its own id, text, enabled state and optional shortcut and
// icon. A check item also carries a checked state.
class MenuItem {
public:
    // Fails when `accelerator` cannot be parsed.
    static Result<MenuItem> create(const AppHandle& app, std::string id, std::string text, bool enabled,
                                   std::optional<std::string_view> accelerator = std::nullopt);
    static Result<MenuItem> create_check(const AppHandle& app, std::string id, std::string text, bool enabled,
                                         bool checked, std::optional<std::string_view> accelerator = std::nullopt);

    const std::string& id() const;
    std::string text() const;
    bool is_enabled() const;
    std::optional<Accelerator> accelerator() const;
    bool is_checkable() const;
    bool is_checked() const;  // false for an item that is no check item
    std::shared_ptr<const MenuIcon> icon() const;

    // Fail when the application is gone or its main thread takes no work.
    // `charge` takes the place of the item's charge together with the text.
    Status set_text(std::string text, TextCharge charge = {}) const;
    Status set_enabled(bool enabled) const;
    // Fails as well on an item that is no check item.
    Status set_checked(bool checked) const;
    // None takes the shortcut away; a text that cannot be parsed fails
    // and changes nothing.
    Status set_accelerator(std::optional<std::string_view> accelerator) const;
    // None takes the icon away.
    Status set_icon(std::shared_ptr<const MenuIcon> icon) const;

    friend bool operator==(const MenuItem& a, const MenuItem& b) { return a.impl_ == b.impl_; }

    // For the model's own sources.
    static MenuItem from_impl(std::shared_ptr<detail::MenuItemImpl> impl) { return MenuItem(std::move(impl)); }

private:
    friend class MenuEntry;
    friend class MenuContainer;
    explicit MenuItem(std::shared_ptr<detail::MenuItemImpl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<detail::MenuItemImpl> impl_;
};

class PredefinedMenuItem {
public:
    // Without `text` the item shows default_text(kind).
    static PredefinedMenuItem create(const AppHandle& app, PredefinedKind kind,
                                     std::optional<std::string> text = std::nullopt);

    const std::string& id() const;
    PredefinedKind kind() const;
    const std::string& text() const;

    friend bool operator==(const PredefinedMenuItem& a, const PredefinedMenuItem& b) { return a.impl_ == b.impl_; }

private:
    friend class MenuEntry;
    friend class MenuContainer;
    explicit PredefinedMenuItem(std::shared_ptr<detail::PlainEntryImpl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<detail::PlainEntryImpl> impl_;
};

class MenuSeparator {
public:
    static MenuSeparator create(const AppHandle& app);

    const std::string& id() const;

    friend bool operator==(const MenuSeparator& a, const MenuSeparator& b) { return a.impl_ == b.impl_; }

private:
    friend class MenuEntry;
    friend class MenuContainer;
    explicit MenuSeparator(std::shared_ptr<detail::PlainEntryImpl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<detail::PlainEntryImpl> impl_;
};

class MenuEntry;

// The item list shared by Menu and Submenu.
//
// Every menu and submenu keeps within kMaxMenuEntries and kMaxMenuDepth: a
// change that would take it, or any menu that holds it however far up,
// past them fails and changes nothing. So a submenu shown somewhere cannot
// grow its shown menu past them either.
class MenuContainer {
public:
    const std::string& id() const;
    std::vector<MenuEntry> items() const;
    MenuExtent extent() const;
    Status append(const MenuEntry& entry) const;
    // Takes `entry` out; fails when it is not an entry of this list.
    Status remove(const MenuEntry& entry) const;
    // Takes out the entry at `position` and returns it; fails past the end.
    Result<MenuEntry> remove_at(std::size_t position) const;
    // Inserts `entries` so that the first lands at `position` and each next
    // one after it. Fails, changing nothing, when `position` lies past the
    // end, when an entry belongs to another application, when a submenu
    // would end up inside itself, or past the bounds.
    Status insert_items(std::span<const MenuEntry> entries, std::size_t position) const;

protected:
    explicit MenuContainer(std::shared_ptr<detail::ContainerImpl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<detail::ContainerImpl> impl_;
    friend class MenuEntry;
    friend struct detail::ContainerAccess;

private:
    static constexpr std::size_t kAtEnd = static_cast<std::size_t>(-1);
};

class Submenu : public MenuContainer {
public:
    static Submenu create(const AppHandle& app, std::string title, bool enabled);
    // Fails as insert_items does.
    static Result<Submenu> with_items(const AppHandle& app, std::string title, bool enabled,
                                      std::span<const MenuEntry> items);

    std::string title() const;
    bool is_enabled() const;
    // `charge` takes the place of the submenu's charge together with the title.
    Status set_title(std::string title, TextCharge charge = {}) const;
    Status set_enabled(bool enabled) const;

    friend bool operator==(const Submenu& a, const Submenu& b) { return a.impl_ == b.impl_; }

private:
    friend class MenuEntry;
    using MenuContainer::MenuContainer;
};

// The menu bar: top-level entries, usually submenus.
class Menu : public MenuContainer {
public:
    static Menu create(const AppHandle& app);
    // Fails as insert_items does.
    static Result<Menu> with_items(const AppHandle& app, std::span<const MenuEntry> items);

    friend bool operator==(const Menu& a, const Menu& b) { return a.impl_ == b.impl_; }

private:
    using MenuContainer::MenuContainer;
};

// Any entry of a menu or submenu.
class MenuEntry {
public:
    MenuEntry(MenuItem item) : value_(std::move(item)) {}
    MenuEntry(Submenu submenu) : value_(std::move(submenu)) {}
    MenuEntry(PredefinedMenuItem item) : value_(std::move(item)) {}
    MenuEntry(MenuSeparator separator) : value_(std::move(separator)) {}

    MenuEntryKind kind() const { return static_cast<MenuEntryKind>(value_.index()); }
    const std::string& id() const;
    // Gives an entry just made, before anyone else has it, the charge for
    // its id and texts (see TextCharge).
    void bear(TextCharge charge) const;

    const MenuItem* as_item() const { return std::get_if<MenuItem>(&value_); }
    const Submenu* as_submenu() const { return std::get_if<Submenu>(&value_); }
    const PredefinedMenuItem* as_predefined() const { return std::get_if<PredefinedMenuItem>(&value_); }
    const MenuSeparator* as_separator() const { return std::get_if<MenuSeparator>(&value_); }

    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;

private:
    friend class MenuContainer;
    // The order matches MenuEntryKind.
    std::variant<MenuItem, Submenu, PredefinedMenuItem, MenuSeparator> value_;
};

// The default application menu for this platform:
//   File:   Close Window, Quit
//   Edit:   Undo, Redo, separator, Cut, Copy, Paste, separator, Select All
//   View:   Fullscreen
//   Window: Minimize, Maximize, separator, Close Window
Result<Menu> default_app_menu(const AppHandle& app);

}  // namespace shell
