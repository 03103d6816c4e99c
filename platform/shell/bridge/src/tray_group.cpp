/*
 * Turns page commands into tray icons and changes to them. handle sends "new" to create, finds
 * icons by their string id for get_by_id and remove_by_id, and passes the nine change commands to
 * change by table number once the icon is confirmed still on the bus. Icons sit in the shared
 * resource table under the calling page's web view label, so lookups by id or number see only that
 * page's icons. The icon limit is checked with count_matching, which takes no label. Menu clicks
 * come back through entry_clicked, and clear closes every tray icon in the table.
 */
#include "shell/bridge/tray_group.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "answering.hpp"
#include "bounded_text.hpp"
#include "shell/bridge/arguments.hpp"
#include "shell/bridge/image_group.hpp"
#include "shell/bridge/menu_group.hpp"

namespace shell {
namespace {

using detail::command_error;
using detail::reject_with;
using detail::resolve_with;
using nlohmann::json;

// The commands that change an existing icon. handle answers false for anything not listed here and
// for "new" or the id lookups, so other groups can take it. The two template commands share the
// last branch of change.
constexpr std::array<std::string_view, 9> kChanges{
    "set_icon",          "set_icon_as_template", "set_icon_with_as_template", "set_menu",   "set_show_menu_on_left_click",
    "set_temp_dir_path", "set_title",            "set_tooltip",               "set_visible",
};

// A dynamic_cast test, so the other resource kinds in the table, such as images and menus, never
// match.
bool is_tray_icon(const Resource& resource) { return dynamic_cast<const TrayIconResource*>(&resource) != nullptr; }

// The answer for a found or newly made icon: the table number the page uses in later commands, and
// the string id the icon carries.
json described(ResourceId rid, const TrayIcon& icon) { return {{"rid", rid}, {"id", icon.id()}}; }

// A text argument of at most `max_bytes`; missing or null is empty.
result::Result<std::string, json> text_argument(const PageCall& call, std::string_view key, std::size_t max_bytes) {
    // Length errors from bounded_text pass through unchanged; only a missing or null value is
    // turned into empty text.
    auto text = detail::bounded_text(call, key, max_bytes);
    if (!text) return result::err(std::move(text).error());
    return std::move(text).value().value_or("");
}

// The picture of the image resource under `key`; none when the argument is missing or null.
result::Result<std::optional<tray::Pixmap>, json> icon_argument(const PageCall& call, const ResourceTable& resources,
                                                                std::string_view key) {
    auto rid = optional_argument<std::uint64_t>(call, key);
    if (!rid) return result::err(std::move(rid).error());
    // When no number is given, the picture is cleared rather than the call failing; callers pass
    // the empty optional on as "no icon".
    if (!rid.value()) return std::optional<tray::Pixmap>{};
    auto image = resources.get_as<ImageResource>(call.caller().webview_label, *rid.value());
    // Looked up under the caller's label, so a page cannot use another page's image.
    if (!image) return result::err(command_error(call, "there is no image " + std::to_string(*rid.value()) + "."));
    // The icon shows the image's own pixels, which stay held against the page while it does.
    auto pixmap = tray::Pixmap::of(image->pixels());
    // A failure to convert the image's pixels is reported with the tray library's own message.
    if (!pixmap) return result::err(command_error(call, pixmap.error().message + "."));
    return std::optional<tray::Pixmap>(std::move(pixmap).value());
}

result::Result<std::optional<Menu>, json> menu_argument(const PageCall& call, const ResourceTable& resources) {
    auto rid = optional_argument<std::uint64_t>(call, "menu");
    if (!rid) return result::err(std::move(rid).error());
    // Missing or null means no menu, which the icon shows as an empty layout.
    if (!rid.value()) return std::optional<Menu>{};
    auto menu = resources.get_as<MenuResource>(call.caller().webview_label, *rid.value());
    if (!menu) return result::err(command_error(call, "there is no menu " + std::to_string(*rid.value()) + "."));
    return std::optional<Menu>(menu->menu());
}

result::Result<std::optional<std::filesystem::path>, json> folder_argument(const PageCall& call, std::string_view key,
                                                                           const TraySetup& setup) {
    // The raw path is length-checked before any file system work; missing or null means no folder.
    auto path = detail::bounded_text(call, key, kMaxTrayFolderBytes);
    if (!path) return result::err(std::move(path).error());
    if (!path.value()) return std::optional<std::filesystem::path>{};
    // writable_icon_folder accepts the path only inside one of setup.icon_roots and returns the
    // resolved path, not the text as given.
    auto folder = writable_icon_folder(*path.value(), setup.icon_roots);
    if (!folder) return result::err(command_error(call, folder.error().message + "."));
    return std::optional<std::filesystem::path>(std::move(folder).value());
}

// An icon gone from the bus is on no host: no call on it may report success.
result::Status<json> still_on_bus(const PageCall& call, const TrayIcon& icon) {
    // Asked before answering success, so an icon whose item left the bus is reported as failed,
    // with the reason the icon gives.
    if (auto on_bus = icon.on_bus(); !on_bus) return result::err(command_error(call, on_bus.error().message + "."));
    return result::ok_unit;
}

}  // namespace

bool TrayGroup::handle(std::string_view command, const PageCall& call) {
    const std::string& webview = call.caller().webview_label;
    if (command == "new") return create(call);
    // Both lookups go by the string id, not the table number, and search only the caller's page.
    if (command == "get_by_id" || command == "remove_by_id") {
        auto id = argument<std::string>(call, "id");
        if (!id) return reject_with(call, id.error());
        auto found = resources_.find_in(webview, [&](const Resource& r) {
            return is_tray_icon(r) && static_cast<const TrayIconResource&>(r).icon().id() == id.value();
        });
        // An unknown id is not an error: the page gets null for either command.
        if (!found) return resolve_with(call, nullptr);
        if (command == "get_by_id") {
            const TrayIcon& icon = static_cast<TrayIconResource&>(*found->resource).icon();
            if (auto on_bus = still_on_bus(call, icon); !on_bus) return reject_with(call, on_bus.error());
            return resolve_with(call, described(found->id, icon));
        }
        // Drops the reference this lookup holds before the table closes the entry, so this handler
        // keeps no share of the icon. The number is still at hand in found->id.
        found->resource.reset();
        resources_.close(webview, found->id);
        return resolve_with(call, found->id);
    }
    // Any command not in kChanges is left to other groups.
    if (std::find(kChanges.begin(), kChanges.end(), command) == kChanges.end()) return false;
    auto rid = argument<std::uint64_t>(call, "rid");
    if (!rid) return reject_with(call, rid.error());
    auto icon = resources_.get_as<TrayIconResource>(webview, rid.value());
    if (!icon) return reject_with(call, command_error(call, "there is no tray icon " + std::to_string(rid.value()) + "."));
    // Checked before any change is tried, so nothing is sent to an item that is on no host.
    if (auto on_bus = still_on_bus(call, icon->icon()); !on_bus) return reject_with(call, on_bus.error());
    return change(command, call, icon->icon());
}

// Reads and checks every argument first, so a bad argument is reported before the duplicate and
// limit checks, and before anything is made.
bool TrayGroup::create(const PageCall& call) {
    auto id = detail::bounded_text(call, "id", kMaxTrayIdBytes);
    if (!id) return reject_with(call, id.error());
    auto title = text_argument(call, "title", kMaxTrayTitleBytes);
    if (!title) return reject_with(call, title.error());
    auto tooltip = text_argument(call, "tooltip", kMaxTrayTooltipBytes);
    if (!tooltip) return reject_with(call, tooltip.error());
    auto on_left_click = optional_argument<bool>(call, "showMenuOnLeftClick");
    if (!on_left_click) return reject_with(call, on_left_click.error());
    auto folder = folder_argument(call, "tempDirPath", setup_);
    if (!folder) return reject_with(call, folder.error());
    auto icon = icon_argument(call, resources_, "icon");
    if (!icon) return reject_with(call, icon.error());
    auto menu = menu_argument(call, resources_);
    if (!menu) return reject_with(call, menu.error());

    const std::string& webview = call.caller().webview_label;
    // The duplicate check runs only when an id was given, and only against the caller's page, so
    // two pages may use the same id.
    if (id.value() && resources_.find_in(webview, [&](const Resource& r) {
            return is_tray_icon(r) && static_cast<const TrayIconResource&>(r).icon().id() == *id.value();
        }))
        return reject_with(call, command_error(call, "this page has a tray icon \"" + *id.value() + "\" already."));
    // The count is taken with no page label, matching the program-wide limit named in the message.
    if (resources_.count_matching(is_tray_icon) >= setup_.max_icons)
        return reject_with(call, command_error(call, "the program may have at most " +
                                                         std::to_string(setup_.max_icons) + " tray icons at once."));

    TrayIconOptions options;
    options.id = id.value().value_or("");
    options.title = std::move(title).value();
    options.tooltip = std::move(tooltip).value();
    options.icon = std::move(icon).value();
    options.menu = std::move(menu).value();
    // Clicking left shows the menu unless the page says otherwise.
    options.show_menu_on_left_click = on_left_click.value().value_or(true);

    // Events carry the icon's number, which the table gives only once the
    // icon is made: the sender learns it then.
    auto rid = std::make_shared<ResourceId>(0);
    // The lambda shares rid with this method. Events raised before add succeeds see 0 and are
    // dropped. After the assignment below, each event is stamped with the number, for example 5,
    // and goes only to the creating web view.
    auto send = [this, rid, webview](json event) {
        if (*rid == 0) return;
        event["rid"] = *rid;
        events_.emit(Channel::page, kTrayEvent, event, webview);
    };
    // The icon's texts, menu and folder are charged against the budget for this web view and the
    // page value current_page gives for it.
    DocumentBudget budget{resources_.budgets(), webview, resources_.current_page(webview)};
    auto made = TrayIcon::create(std::move(options), std::move(budget), send,
                                 [this](const MenuEntry& entry) { return entry_clicked(entry); }, setup_.bus_address);
    if (!made) return reject_with(call, command_error(call, made.error().message + "."));
    std::unique_ptr<TrayIcon> tray_icon = std::move(made).value();
    // The folder is set only after the item exists, because the icon file is named from the item's
    // bus name. If setting it fails, the made icon is destroyed here and never enters the table.
    if (folder.value()) {
        if (auto set = tray_icon->set_icon_folder(folder.value()); !set)
            return reject_with(call, command_error(call, set.error().message + "."));
    }
    // Checked once more before the icon is stored, so a page never gets a number for an icon that
    // is on no host.
    if (auto on_bus = still_on_bus(call, *tray_icon); !on_bus) return reject_with(call, on_bus.error());
    // Ownership moves into the table on the next line, so this reference is taken first for the id
    // and the answer below.
    TrayIcon& kept = *tray_icon;
    auto added = resources_.add(webview, std::make_shared<TrayIconResource>(std::move(tray_icon)));
    if (!added) return reject_with(call, command_error(call, added.error() + "."));
    *rid = added.value();
    // An icon made without an id is named from its number: number 7 gives "tray-7". This gives
    // later events and get_by_id an id to use.
    if (kept.id().empty()) kept.set_id("tray-" + std::to_string(*rid));
    return resolve_with(call, described(*rid, kept));
}

// Runs one change command on an icon already found on the bus. Each branch reads its own argument,
// and refusals from the icon's budget or file writing become rejections through refused.
bool TrayGroup::change(std::string_view command, const PageCall& call, TrayIcon& icon) {
    auto refused = [&](const Status& status) {
        return reject_with(call, command_error(call, status.error().message + "."));
    };
    if (command == "set_title") {
        auto text = text_argument(call, "title", kMaxTrayTitleBytes);
        if (!text) return reject_with(call, text.error());
        if (auto set = icon.set_title(std::move(text).value()); !set) return refused(set);
    } else if (command == "set_tooltip") {
        auto text = text_argument(call, "tooltip", kMaxTrayTooltipBytes);
        if (!text) return reject_with(call, text.error());
        if (auto set = icon.set_tooltip(std::move(text).value()); !set) return refused(set);
    } else if (command == "set_visible" || command == "set_show_menu_on_left_click") {
        // Both flags are required booleans under different keys, and neither setter can fail.
        auto flag = argument<bool>(call, command == "set_visible" ? "visible" : "onLeftClick");
        if (!flag) return reject_with(call, flag.error());
        if (command == "set_visible") {
            icon.set_visible(flag.value());
        } else {
            icon.set_show_menu_on_left_click(flag.value());
        }
    } else if (command == "set_temp_dir_path") {
        // A missing path gives no folder, which removes any icon file and clears the folder on the
        // item.
        auto folder = folder_argument(call, "path", setup_);
        if (!folder) return reject_with(call, folder.error());
        if (auto set = icon.set_icon_folder(std::move(folder).value()); !set) return refused(set);
    } else if (command == "set_menu") {
        auto menu = menu_argument(call, resources_);
        if (!menu) return reject_with(call, menu.error());
        if (auto set = icon.set_menu(std::move(menu).value()); !set) return refused(set);
    } else {
        // The template flag is a rendering of the macOS menu bar; Linux hosts
        // draw the icon as it is, so only a given icon has an effect.
        auto as_template = optional_argument<bool>(call, "asTemplate");
        if (!as_template) return reject_with(call, as_template.error());
        // The flag is still read and checked, so a malformed asTemplate rejects even this command
        // that changes nothing.
        if (command == "set_icon_as_template") return resolve_with(call, nullptr);
        // set_icon and set_icon_with_as_template replace the picture; a missing icon clears it.
        auto picture = icon_argument(call, resources_, "icon");
        if (!picture) return reject_with(call, picture.error());
        if (auto set = icon.set_icon(std::move(picture).value()); !set) return refused(set);
    }
    // Checked again after the change, so a change during which the item left the bus is not
    // reported as done.
    if (auto on_bus = still_on_bus(call, icon); !on_bus) return reject_with(call, on_bus.error());
    return resolve_with(call, nullptr);
}

// Decides whether a menu click becomes a page event. TrayIcon::on_menu_clicked sends its "menu"
// event only when this returns true.
bool TrayGroup::entry_clicked(const MenuEntry& entry) {
    if (const auto* predefined = entry.as_predefined()) {
        // Predefined entries are carried out by the program when setup gives a handler, and they
        // raise no page event.
        if (setup_.carry_out) setup_.carry_out(predefined->kind());
        return false;
    }
    const MenuItem* item = entry.as_item();
    // Entries that are neither predefined nor plain items are ignored.
    if (item == nullptr) return false;
    // A checkable item flips its own state before anyone hears of the click; the result of
    // set_checked is dropped.
    if (item->is_checkable()) (void)item->set_checked(!item->is_checked());
    // The item's own action hears of it as anywhere else it is shown.
    deliver_menu_click(resources_, events_, item->id());
    return true;
}

// Closes every tray icon in the table, across all pages, one at a time until find sees none left.
void TrayGroup::clear() {
    while (auto found = resources_.find(is_tray_icon)) {
        const std::string webview = found->webview;
        const ResourceId id = found->id;
        // The label and number are copied out first because the found entry is released before
        // close, so its reference does not keep the icon alive.
        found.reset();
        resources_.close(webview, id);
    }
}

}  // namespace shell
