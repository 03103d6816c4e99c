/*
 * Wraps a tray::StatusNotifierItem with the rules a page must keep. The starting id, title and
 * tooltip, each new title or tooltip, the menu layout and the icon folder are held against a
 * DocumentBudget before the item gets them, and the holds are kept in holds_. create builds the
 * icon, takes the holds and only then makes the item, whose handlers call back through a raw
 * pointer into emit, on_menu_clicked and refresh_menu. Setting a picture or folder rewrites a PNG
 * copy of the picture in that folder and announces it to the item as an icon name and theme path.
 * writable_icon_folder decides which folders may be used.
 */
#include "shell/bridge/tray_icon.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "shell/bridge/menu_group.hpp"
#include "shell/tray/icon_file.hpp"
#include "shell/tray/menu_layout.hpp"

namespace shell {

namespace {

// Depth-first: an entry's own id is compared before its submenu is searched, so the first match in
// menu order wins.
std::optional<MenuEntry> find_entry(const MenuContainer& container, const std::string& id) {
    for (const auto& entry : container.items()) {
        if (entry.id() == id) return entry;
        if (const Submenu* sub = entry.as_submenu())
            if (auto found = find_entry(*sub, id)) return found;
    }
    return std::nullopt;
}

tray::MenuLayout layout_or_empty(const std::optional<Menu>& menu) {
    return menu ? tray::layout_of(*menu) : tray::MenuLayout{};
}

// Compares whole path components, so root /tmp holds /tmp/icons and /tmp itself but not /tmpx; the
// path matches when mismatch has used up every component of root.
bool inside(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto [end, _] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return end == root.end();
}

}  // namespace

TrayIcon::TrayIcon(std::optional<Menu> menu, DocumentBudget budget, Send send, EntryClicked clicked)
    : menu_(std::move(menu)), budget_(std::move(budget)), send_(std::move(send)), clicked_(std::move(clicked)) {}

// Turns the budget's error into this file's result type.
Result<BudgetHold> TrayIcon::hold(std::size_t bytes) const {
    auto held = budget_.hold(bytes);
    if (!held) return fail(std::move(held).error());
    return std::move(held).value();
}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayIconOptions options, DocumentBudget budget, Send send,
                                                   EntryClicked clicked, const std::string& bus_address) {
    // The icon is made before the item so that holds_ and the pointer in the handlers refer to its
    // final place.
    std::unique_ptr<TrayIcon> icon(
        new TrayIcon(std::move(options.menu), std::move(budget), std::move(send), std::move(clicked)));
    tray::ItemState state;
    state.id = std::move(options.id);
    state.title = std::move(options.title);
    state.tooltip = std::move(options.tooltip);
    state.icon = std::move(options.icon);
    state.item_is_menu = options.show_menu_on_left_click;
    state.menu = layout_or_empty(icon->menu_);
    // Four holds, taken in this order. If one fails, the icon is dropped before it has an item,
    // and the holds already taken go with it.
    for (auto [kept, bytes] : {std::pair{&icon->holds_.id, state.id.size()},
                               std::pair{&icon->holds_.title, state.title.size()},
                               std::pair{&icon->holds_.tooltip, state.tooltip.size()},
                               std::pair{&icon->holds_.menu, tray::held_bytes(state.menu)}}) {
        auto held = icon->hold(bytes);
        if (!held) return result::err(std::move(held).error());
        *kept = std::move(held).value();
    }

    // The handlers live in the item, which the icon owns: `raw` outlives them.
    TrayIcon* raw = icon.get();
    tray::ItemHandlers handlers;
    handlers.activate = [raw](std::int32_t x, std::int32_t y) {
        // A host that honours ItemIsMenu opened the menu instead of calling.
        if (raw->item_->state().item_is_menu) return;
        raw->emit({{"type", "click"}, {"x", x}, {"y", y}});
    };
    handlers.secondary_activate = [raw](std::int32_t x, std::int32_t y) {
        raw->emit({{"type", "secondaryClick"}, {"x", x}, {"y", y}});
    };
    handlers.scroll = [raw](std::int32_t delta, tray::ScrollOrientation orientation) {
        raw->emit({{"type", "scroll"},
              {"delta", delta},
              {"orientation", orientation == tray::ScrollOrientation::Vertical ? "vertical" : "horizontal"}});
    };
    // Menu clicks arrive as entry ids; on_menu_clicked maps them back to entries of menu_.
    handlers.menu_clicked = [raw](const std::string& entry_id) { raw->on_menu_clicked(entry_id); };
    // Opening the menu rebuilds the layout, so entries changed since the last set_menu show their
    // current state.
    handlers.menu_opening = [raw] { raw->refresh_menu(); };

    // The item is made last. If the bus refuses it, the error is returned and the icon, which
    // holds no item, is destroyed.
    auto item = tray::StatusNotifierItem::create(std::move(state), std::move(handlers), bus_address);
    if (!item) return result::err(std::move(item).error());
    icon->item_ = std::move(item).value();
    return icon;
}

TrayIcon::~TrayIcon() {
    // The file goes first, while the item still exists; remove_icon_file does nothing once item_
    // is empty.
    remove_icon_file();
    item_.reset();
}

void TrayIcon::on_menu_clicked(const std::string& entry_id) {
    // Clicks are ignored when no menu is set or when the id matches no entry in it.
    if (!menu_) return;
    auto entry = find_entry(*menu_, entry_id);
    if (!entry) return;
    // Copies, because the handlers may close this icon.
    EntryClicked clicked = clicked_;
    Send send = send_;
    const std::string icon_id = id();
    // A handler that answers false, as entry_clicked does for predefined entries, stops the page
    // event. With no handler, the event is always sent.
    if (clicked && !clicked(*entry)) return;
    send({{"type", "menu"}, {"item", page_entry_id(*entry)}, {"id", icon_id}});
}

void TrayIcon::emit(nlohmann::json event) const {
    // Every event names the icon by its current id, stamped here; the sender given by the tray
    // group then adds the table number.
    event["id"] = id();
    send_(std::move(event));
}

void TrayIcon::set_id(std::string id) { item_->set_id(std::move(id)); }

Status TrayIcon::set_icon(std::optional<tray::Pixmap> icon) {
    // The new picture goes to the item first. Then the file copy in the current folder is
    // rewritten from it, or removed when the picture is cleared.
    item_->set_icon(std::move(icon));
    return write_icon_file(icon_folder());
}

Status TrayIcon::set_menu(std::optional<Menu> menu) {
    tray::MenuLayout layout = layout_or_empty(menu);
    // The new layout is held before anything changes, so a refused hold leaves the old menu,
    // layout and hold in place.
    auto held = hold(tray::held_bytes(layout));
    if (!held) return result::err(std::move(held).error());
    menu_ = std::move(menu);
    item_->set_menu(std::move(layout));
    holds_.menu = std::move(held).value();
    return result::ok_unit;
}

void TrayIcon::refresh_menu() {
    tray::MenuLayout layout = layout_or_empty(menu_);
    // An unchanged layout costs nothing. A refused hold keeps the layout the host already shows,
    // because this runs from the host and has no caller to answer.
    if (layout == item_->menu()) return;
    auto held = hold(tray::held_bytes(layout));
    if (!held) return;
    item_->set_menu(std::move(layout));
    holds_.menu = std::move(held).value();
}

Status TrayIcon::set_title(std::string title) {
    // Same order as set_menu: hold, then show, then replace the old hold, so a refusal changes
    // nothing.
    auto held = hold(title.size());
    if (!held) return result::err(std::move(held).error());
    item_->set_title(std::move(title));
    holds_.title = std::move(held).value();
    return result::ok_unit;
}

Status TrayIcon::set_tooltip(std::string tooltip) {
    auto held = hold(tooltip.size());
    if (!held) return result::err(std::move(held).error());
    item_->set_tooltip(std::move(tooltip));
    holds_.tooltip = std::move(held).value();
    return result::ok_unit;
}

void TrayIcon::set_visible(bool visible) {
    item_->set_status(visible ? tray::ItemStatus::Active : tray::ItemStatus::Passive);
}

void TrayIcon::set_show_menu_on_left_click(bool show) { item_->set_item_is_menu(show); }

Status TrayIcon::set_icon_folder(std::optional<std::filesystem::path> folder) {
    // No folder is held as zero bytes and passed on as an empty path, which write_icon_file treats
    // as "no file".
    std::string path = folder ? folder->string() : std::string();
    auto held = hold(path.size());
    if (!held) return result::err(std::move(held).error());
    // The old file is removed from the old folder before the folder changes, since
    // remove_icon_file finds the folder through icon_folder().
    remove_icon_file();
    holds_.folder = std::move(held).value();
    return write_icon_file(path);
}

Status TrayIcon::write_icon_file(const std::string& folder) {
    const auto& state = item_->state();
    // Without a folder or a picture there is no file. Any old one is removed, and the item is told
    // to use no icon name only when its name or theme path differs, so nothing is announced again
    // needlessly.
    if (folder.empty() || !state.icon) {
        remove_icon_file();
        if (!state.icon_name.empty() || state.icon_theme_path != folder) item_->set_icon_file("", folder);
        return result::ok_unit;
    }
    // The item's bus name is unique on the bus, and so is a file named by it.
    std::string name = "tray-icon-" + item_->bus_name().substr(item_->bus_name().rfind('-') + 1);
    if (auto written = tray::write_icon_file(folder, name, *state.icon); !written) {
        // The folder stays chosen for the next picture.
        if (state.icon_theme_path != folder) item_->set_icon_file("", folder);
        return written;
    }
    // Remembered so that remove_icon_file can delete it when the folder, picture or icon goes
    // away.
    icon_file_ = name;
    // Announced once the file is there, for hosts that read it at once.
    item_->set_icon_file(name, folder);
    return result::ok_unit;
}

void TrayIcon::remove_icon_file() {
    // Nothing is removed before the item exists, without a folder, or when no file was written.
    if (!item_ || icon_folder().empty() || icon_file_.empty()) return;
    std::error_code ignored;
    // Errors are ignored, so a file already gone does not fail teardown or a folder change.
    std::filesystem::remove(std::filesystem::path(icon_folder()) / (icon_file_ + ".png"), ignored);
    icon_file_.clear();
}

Result<std::filesystem::path> writable_icon_folder(std::string_view path,
                                                   std::span<const std::filesystem::path> roots) {
    const std::filesystem::path given(path);
    // Relative paths are refused at once, before any file system call.
    if (given.empty() || !given.is_absolute()) return fail("the icon folder must be an absolute path");
    std::error_code error;
    // canonical resolves ".." and links and fails on a missing path, so "/tmp/../etc" is judged as
    // /etc.
    auto folder = std::filesystem::canonical(given, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return fail("the icon folder " + given.string() + " is no existing folder");
    for (const auto& root : roots) {
        // Each root is resolved too, so a root reached through a link still matches; a root that
        // cannot be resolved is skipped.
        auto resolved = std::filesystem::canonical(root, error);
        if (!error && inside(folder, resolved)) return folder;
    }
    return fail("the icon folder " + given.string() +
                " lies outside the folders the program writes to (the temporary, runtime and application folders)");
}

}  // namespace shell
