#include "shell/bridge/tray_group.hpp"

#include <utility>

#include "answering.hpp"
#include "shell/bridge/arguments.hpp"

namespace shell {
namespace {

using detail::command_error;
using detail::reject_with;
using detail::resolve_with;
using nlohmann::json;

constexpr std::string_view kTrayEvent = "quelm://tray";

json described(std::uint64_t rid, const TrayIcon& icon) { return {{"rid", rid}, {"id", icon.id()}}; }

// The text arguments of new: missing or null is empty.
result::Result<std::string, json> text_argument(const PageCall& call, std::string_view key) {
    auto text = optional_argument<std::string>(call, key);
    if (!text) return result::err(std::move(text).error());
    return text.value().value_or("");
}

}  // namespace

bool TrayGroup::handle(std::string_view command, const PageCall& call) {
    if (command == "new") return create(call);
    if (command == "get_by_id" || command == "remove_by_id") {
        auto id = argument<std::string>(call, "id");
        if (!id) return reject_with(call, id.error());
        Entry* entry = find_by_id(call, id.value());
        if (entry == nullptr) return resolve_with(call, nullptr);
        auto rid = icons_.begin();
        while (&rid->second != entry) ++rid;
        json answer = command == "get_by_id" ? described(rid->first, *entry->icon) : json(rid->first);
        if (command == "remove_by_id") icons_.erase(rid);
        return resolve_with(call, answer);
    }
    return change(command, call);
}

bool TrayGroup::create(const PageCall& call) {
    auto id = optional_argument<std::string>(call, "id");
    if (!id) return reject_with(call, id.error());
    auto title = text_argument(call, "title");
    if (!title) return reject_with(call, title.error());
    auto tooltip = text_argument(call, "tooltip");
    if (!tooltip) return reject_with(call, tooltip.error());
    auto on_left_click = optional_argument<bool>(call, "showMenuOnLeftClick");
    if (!on_left_click) return reject_with(call, on_left_click.error());
    auto folder_path = optional_argument<std::string>(call, "tempDirPath");
    if (!folder_path) return reject_with(call, folder_path.error());
    std::optional<std::filesystem::path> folder;
    if (folder_path.value()) {
        auto checked = writable_icon_folder(*folder_path.value(), setup_.icon_roots);
        if (!checked) return reject_with(call, command_error(call, checked.error().message + "."));
        folder = std::move(checked).value();
    }

    const std::uint64_t rid = next_rid_++;
    TrayIconOptions options;
    options.id = id.value().value_or("tray-" + std::to_string(rid));
    if (find_by_id(call, options.id) != nullptr)
        return reject_with(call, command_error(call, "this page has a tray icon \"" + options.id + "\" already."));
    options.title = std::move(title).value();
    options.tooltip = std::move(tooltip).value();
    options.show_menu_on_left_click = on_left_click.value().value_or(true);

    auto icon = TrayIcon::create(
        std::move(options), [this, rid](json event) { send(rid, std::move(event)); },
        [](const MenuEntry&) { return true; }, setup_.bus_address);
    if (!icon) return reject_with(call, command_error(call, icon.error().message + "."));
    if (folder) {
        if (auto set = icon.value()->set_icon_folder(folder); !set)
            return reject_with(call, command_error(call, set.error().message + "."));
    }
    auto& entry = icons_[rid] = Entry{call.caller().webview_label, std::move(icon).value()};
    return resolve_with(call, described(rid, *entry.icon));
}

TrayGroup::Entry* TrayGroup::find(const PageCall& call, std::uint64_t rid) {
    auto it = icons_.find(rid);
    if (it == icons_.end() || it->second.webview != call.caller().webview_label) return nullptr;
    return &it->second;
}

TrayGroup::Entry* TrayGroup::find_by_id(const PageCall& call, const std::string& id) {
    for (auto& [rid, entry] : icons_)
        if (entry.webview == call.caller().webview_label && entry.icon->id() == id) return &entry;
    return nullptr;
}

bool TrayGroup::change(std::string_view command, const PageCall& call) {
    static constexpr std::string_view kCommands[] = {
        "set_icon",  "set_icon_as_template", "set_icon_with_as_template", "set_menu",   "set_show_menu_on_left_click",
        "set_temp_dir_path", "set_title",    "set_tooltip",               "set_visible",
    };
    if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) return false;
    auto rid = argument<std::uint64_t>(call, "rid");
    if (!rid) return reject_with(call, rid.error());
    Entry* entry = find(call, rid.value());
    if (entry == nullptr)
        return reject_with(call, command_error(call, "there is no tray icon " + std::to_string(rid.value()) + "."));
    TrayIcon& icon = *entry->icon;

    if (command == "set_title" || command == "set_tooltip") {
        auto text = text_argument(call, command == "set_title" ? "title" : "tooltip");
        if (!text) return reject_with(call, text.error());
        if (command == "set_title") {
            icon.set_title(std::move(text).value());
        } else {
            icon.set_tooltip(std::move(text).value());
        }
    } else if (command == "set_visible" || command == "set_show_menu_on_left_click") {
        auto flag = argument<bool>(call, command == "set_visible" ? "visible" : "onLeftClick");
        if (!flag) return reject_with(call, flag.error());
        if (command == "set_visible") {
            icon.set_visible(flag.value());
        } else {
            icon.set_show_menu_on_left_click(flag.value());
        }
    } else if (command == "set_temp_dir_path") {
        auto path = optional_argument<std::string>(call, "path");
        if (!path) return reject_with(call, path.error());
        std::optional<std::filesystem::path> folder;
        if (path.value()) {
            auto checked = writable_icon_folder(*path.value(), setup_.icon_roots);
            if (!checked) return reject_with(call, command_error(call, checked.error().message + "."));
            folder = std::move(checked).value();
        }
        if (auto set = icon.set_icon_folder(std::move(folder)); !set)
            return reject_with(call, command_error(call, set.error().message + "."));
    } else if (command == "set_icon_as_template") {
        // A rendering of the macOS menu bar; Linux hosts draw the icon as it is.
        auto flag = argument<bool>(call, "asTemplate");
        if (!flag) return reject_with(call, flag.error());
    } else {
        return reject_with(call, not_available_message(call.command()));
    }
    return resolve_with(call, nullptr);
}

void TrayGroup::send(std::uint64_t rid, json event) {
    auto it = icons_.find(rid);
    if (it == icons_.end()) return;
    event["rid"] = rid;
    event["id"] = it->second.icon->id();
    events_.emit(Channel::page, kTrayEvent, event, it->second.webview);
}

void TrayGroup::forget_webview(std::string_view webview_label) {
    std::erase_if(icons_, [&](const auto& pair) { return pair.second.webview == webview_label; });
}

}  // namespace shell
