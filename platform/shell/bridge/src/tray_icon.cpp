#include "shell/bridge/tray_icon.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "shell/bridge/menu_group.hpp"
#include "shell/tray/icon_file.hpp"
#include "shell/tray/menu_layout.hpp"

namespace shell {

namespace {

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

bool inside(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto [end, _] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return end == root.end();
}

}  // namespace

TrayIcon::TrayIcon(TrayIconOptions options, Send send, EntryClicked clicked)
    : options_(std::move(options)), send_(std::move(send)), clicked_(std::move(clicked)) {}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayIconOptions options, Send send, EntryClicked clicked,
                                                   const std::string& bus_address) {
    std::unique_ptr<TrayIcon> icon(new TrayIcon(std::move(options), std::move(send), std::move(clicked)));
    tray::ItemState state;
    state.id = icon->options_.id;
    state.title = icon->options_.title;
    state.tooltip = icon->options_.tooltip;
    state.icon = icon->options_.icon;
    state.item_is_menu = icon->options_.show_menu_on_left_click;
    state.menu = layout_or_empty(icon->options_.menu);

    // The handlers live in the item, which the icon owns: `raw` outlives them.
    TrayIcon* raw = icon.get();
    tray::ItemHandlers handlers;
    handlers.activate = [raw](std::int32_t x, std::int32_t y) {
        // A host that honours ItemIsMenu opened the menu instead of calling.
        if (raw->options_.show_menu_on_left_click) return;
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
    handlers.menu_clicked = [raw](const std::string& entry_id) { raw->on_menu_clicked(entry_id); };
    handlers.menu_opening = [raw] { raw->refresh_menu(); };

    auto item = tray::StatusNotifierItem::create(std::move(state), std::move(handlers), bus_address);
    if (!item) return result::err(std::move(item).error());
    icon->item_ = std::move(item).value();
    return icon;
}

TrayIcon::~TrayIcon() {
    item_.reset();
    remove_icon_file();
}

void TrayIcon::on_menu_clicked(const std::string& entry_id) {
    if (!options_.menu) return;
    auto entry = find_entry(*options_.menu, entry_id);
    if (!entry) return;
    // Copies, because the handlers may close this icon.
    EntryClicked clicked = clicked_;
    Send send = send_;
    const std::string icon_id = options_.id;
    if (clicked && !clicked(*entry)) return;
    send({{"type", "menu"}, {"item", page_entry_id(*entry)}, {"id", icon_id}});
}

void TrayIcon::emit(nlohmann::json event) const {
    event["id"] = options_.id;
    send_(std::move(event));
}

void TrayIcon::set_id(std::string id) {
    options_.id = id;
    item_->set_id(std::move(id));
}

Status TrayIcon::set_icon(std::optional<tray::Pixmap> icon) {
    options_.icon = std::move(icon);
    item_->set_icon(options_.icon);
    return write_icon_file();
}

void TrayIcon::set_menu(std::optional<Menu> menu) {
    options_.menu = std::move(menu);
    refresh_menu();
}

void TrayIcon::refresh_menu() { item_->set_menu(layout_or_empty(options_.menu)); }

void TrayIcon::set_title(std::string title) {
    options_.title = title;
    item_->set_title(std::move(title));
}

void TrayIcon::set_tooltip(std::string tooltip) {
    options_.tooltip = tooltip;
    item_->set_tooltip(std::move(tooltip));
}

void TrayIcon::set_visible(bool visible) {
    item_->set_status(visible ? tray::ItemStatus::Active : tray::ItemStatus::Passive);
}

void TrayIcon::set_show_menu_on_left_click(bool show) {
    options_.show_menu_on_left_click = show;
    item_->set_item_is_menu(show);
}

Status TrayIcon::set_icon_folder(std::optional<std::filesystem::path> folder) {
    remove_icon_file();
    icon_folder_ = std::move(folder);
    return write_icon_file();
}

Status TrayIcon::write_icon_file() {
    if (!icon_folder_ || !options_.icon) {
        remove_icon_file();
        if (!item_->state().icon_name.empty()) item_->set_icon_file("", "");
        return result::ok_unit;
    }
    // The item's bus name is unique on the bus, and so is a file named by it.
    std::string name = "tray-icon-" + item_->bus_name().substr(item_->bus_name().rfind('-') + 1);
    if (auto written = tray::write_icon_file(*icon_folder_, name, *options_.icon); !written) return written;
    icon_file_ = name;
    item_->set_icon_file(name, icon_folder_->string());
    return result::ok_unit;
}

void TrayIcon::remove_icon_file() {
    if (!icon_folder_ || icon_file_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(*icon_folder_ / (icon_file_ + ".png"), ignored);
    icon_file_.clear();
}

Result<std::filesystem::path> writable_icon_folder(std::string_view path,
                                                   std::span<const std::filesystem::path> roots) {
    const std::filesystem::path given(path);
    if (given.empty() || !given.is_absolute()) return fail("the icon folder must be an absolute path");
    std::error_code error;
    auto folder = std::filesystem::canonical(given, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return fail("the icon folder " + given.string() + " is no existing folder");
    for (const auto& root : roots) {
        auto resolved = std::filesystem::canonical(root, error);
        if (!error && inside(folder, resolved)) return folder;
    }
    return fail("the icon folder " + given.string() +
                " lies outside the folders the program writes to (the temporary, runtime and application folders)");
}

}  // namespace shell
