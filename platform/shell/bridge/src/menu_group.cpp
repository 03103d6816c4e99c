/*
 * Answers page calls about menus. It makes menus, submenus, plain, check and icon items,
 * predefined items and separators, reads and changes their properties, edits a container's list,
 * pops a menu up and sets a menu bar. Everything made is kept in the ResourceTable under the
 * caller's web view and answered with its resource number. Entries are charged against that page's
 * byte budget through a TextCharge the entry bears. Page-made items get a model id built from a
 * prefix, a running number and the page's id; page_id_of strips it back, and deliver_menu_click
 * uses it to route a click to the web view holding the item. Menu-bar changes run on the main
 * thread, and forget_webview restores the app menu when the web view that set the bar goes.
 */
#include "shell/bridge/menu_group.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "answering.hpp"
#include "bounded_text.hpp"
#include "shell/bridge/arguments.hpp"
#include "shell/bridge/image_group.hpp"
#include "shell/bridge/resources_group.hpp"

namespace shell {
namespace {

using detail::command_error;
using detail::reject_with;
using detail::resolve_with;
using nlohmann::json;

// The model ids of page-made items: unique, so that no page item is taken
// for one of the program's, and carrying the id the page gave it.
constexpr std::string_view kPageItemPrefix = "quelm-page-item-";

// With number 7 and page id "save" the result is "quelm-page-item-7:save". The number keeps apart
// two items to which the page gave the same id.
std::string page_item_id(std::uint64_t number, std::string_view page_id) {
    return std::string(kPageItemPrefix) + std::to_string(number) + ":" + std::string(page_id);
}

// The id of an entry as the page sees it.
std::string page_id_of(const MenuEntry& entry) {
    const std::string& id = entry.id();
    if (!id.starts_with(kPageItemPrefix)) return id;
    // The page id is everything after the first ':', which follows the number directly, so a page
    // id may itself hold ':'. For example "quelm-page-item-7:a:b" gives "a:b".
    return id.substr(id.find(':') + 1);
}

constexpr std::array<std::pair<std::string_view, PredefinedKind>, 13> kPredefined{{
    {"undo", PredefinedKind::Undo},
    {"redo", PredefinedKind::Redo},
    {"cut", PredefinedKind::Cut},
    {"copy", PredefinedKind::Copy},
    {"paste", PredefinedKind::Paste},
    {"select_all", PredefinedKind::SelectAll},
    {"close_window", PredefinedKind::CloseWindow},
    {"quit", PredefinedKind::Quit},
    {"minimize", PredefinedKind::Minimize},
    {"maximize", PredefinedKind::Maximize},
    {"fullscreen", PredefinedKind::Fullscreen},
    {"hide", PredefinedKind::Hide},
    {"about", PredefinedKind::About},
}};

// Builds the list of names that "item" accepts, for the refusal message. "separator" leads because
// create handles it apart from kPredefined.
std::string predefined_names() {
    std::string names = "\"separator\"";
    for (const auto& [name, kind] : kPredefined) names += ", \"" + std::string(name) + "\"";
    return names;
}

// The kind of an entry as the page sees it.
std::string_view kind_of(const MenuEntry& entry) {
    if (entry.as_submenu()) return "submenu";
    // A checkable item reads "check" even when it has an icon; only a non-checkable item with an
    // icon reads "icon". Separators and predefined items both fall through to "predefined".
    if (const auto* item = entry.as_item()) return item->is_checkable() ? "check" : item->icon() ? "icon" : "item";
    return "predefined";
}

// Appends a full stop to the model's message so that every refusal reads as a sentence.
json failure(const PageCall& call, const Error& error) { return command_error(call, error.message + "."); }

bool done(const PageCall& call, const Status& status) {
    if (!status) return reject_with(call, failure(call, status.error()));
    return resolve_with(call, nullptr);
}

// The caller's menu or submenu under "rid".
result::Result<MenuContainer, json> container_argument(const PageCall& call, const ResourceTable& resources) {
    auto id = argument<std::uint64_t>(call, "rid");
    if (!id) return result::err(std::move(id).error());
    auto found = resources.get(call.caller().webview_label, id.value());
    if (!found) return result::err(detail::no_resource(call, id.value()));
    // Both a menu resource and an entry that is a submenu serve as containers. A plain item,
    // separator or predefined item under "rid" is refused as the wrong resource.
    if (const auto* menu = dynamic_cast<const MenuResource*>(found.get())) return MenuContainer(menu->menu());
    if (const auto* entry = dynamic_cast<const MenuEntryResource*>(found.get()); entry && entry->entry().as_submenu())
        return MenuContainer(*entry->entry().as_submenu());
    return result::err(detail::wrong_resource(call, id.value(), *found, "a menu or a submenu"));
}

result::Result<std::shared_ptr<MenuEntryResource>, json> entry_argument(const PageCall& call,
                                                                        const ResourceTable& resources,
                                                                        std::string_view key) {
    return resource_argument<MenuEntryResource>(call, resources, key, "a menu entry");
}

// The entries named by the array of resource numbers under "items".
result::Result<std::vector<MenuEntry>, json> entries_argument(const PageCall& call, const ResourceTable& resources) {
    auto numbers = optional_argument<json>(call, "items");
    if (!numbers) return result::err(std::move(numbers).error());
    std::vector<MenuEntry> entries;
    // A missing or null "items" gives an empty list rather than an error.
    if (!numbers.value()) return entries;
    const json& list = *numbers.value();
    if (!list.is_array()) return result::err(command_error(call, "\"items\" must be an array of resource numbers."));
    // The first bad element refuses the whole call; no partial list is returned.
    for (const json& number : list) {
        if (!number.is_number_unsigned())
            return result::err(command_error(call, "\"items\" must be an array of resource numbers."));
        const auto id = number.get<ResourceId>();
        // Each number is looked up under the caller's own web view label, like "rid" in
        // container_argument.
        auto found = resources.get(call.caller().webview_label, id);
        if (!found) return result::err(detail::no_resource(call, id));
        const auto* entry = dynamic_cast<const MenuEntryResource*>(found.get());
        if (!entry) return result::err(detail::wrong_resource(call, id, *found, "a menu entry"));
        entries.push_back(entry->entry());
    }
    return entries;
}

// Keeps what the page made and answers {rid, id}.
bool keep_made(const PageCall& call, ResourceTable& resources, std::shared_ptr<Resource> made, const std::string& id) {
    auto number = resources.add(call.caller().webview_label, std::move(made));
    if (!number) return reject_with(call, command_error(call, number.error() + "."));
    return resolve_with(call, {{"rid", number.value()}, {"id", id}});
}

// The number of the caller's resource for `entry`; an entry that the page
// did not make (the default menu's) gets one the first time it is named.
result::Result<json, json> describe(const PageCall& call, ResourceTable& resources, const MenuEntry& entry) {
    const std::string& webview = call.caller().webview_label;
    // An entry the caller already holds keeps its number, so listing the same menu twice hands out
    // no new resources. Only entries the caller has not held yet, such as those of the default
    // menu, are added.
    auto found = resources.find_in(webview, [&](const Resource& r) {
        const auto* held = dynamic_cast<const MenuEntryResource*>(&r);
        return held && held->entry() == entry;
    });
    ResourceId id = 0;
    if (found) {
        id = found->id;
    } else {
        auto added = resources.add(webview, std::make_shared<MenuEntryResource>(entry));
        if (!added) return result::err(command_error(call, added.error() + "."));
        id = added.value();
    }
    // For a page item made with id "save" this gives {"rid": n, "id": "save", "kind": "item"}.
    return json{{"rid", id}, {"id", page_id_of(entry)}, {"kind", kind_of(entry)}};
}

bool resolve_described(const PageCall& call, ResourceTable& resources, const MenuEntry& entry) {
    auto described = describe(call, resources, entry);
    if (!described) return reject_with(call, described.error());
    return resolve_with(call, described.value());
}

// The first entry below `container` whose page id is `id`, depth first.
std::optional<MenuEntry> find_entry(const MenuContainer& container, const std::string& id) {
    for (const auto& entry : container.items()) {
        // A parent is compared before its submenu's entries, and earlier siblings before later
        // ones.
        if (page_id_of(entry) == id) return entry;
        if (const auto* sub = entry.as_submenu())
            if (auto inner = find_entry(*sub, id)) return inner;
    }
    return std::nullopt;
}

// About what the model keeps of an entry beside its texts (its state, its
// shared handle, its place in a list), so that entries without a text,
// kept in menus long after their numbers were closed, still count.
constexpr std::size_t kEntryBytes = 256;

// Holds the bytes of an entry and its id and text against the caller's document.
result::Result<TextCharge, json> text_charge(const PageCall& call, const ResourceTable& resources,
                                             std::string_view id, std::string_view text) {
    // An entry with id "quelm-page-item-3:save" (22 bytes) and text "Save" holds 256 + 22 + 4 =
    // 282 bytes. A refusal comes back as a command error ending in a full stop.
    auto hold = resources.budgets().hold(call.caller().webview_label, kEntryBytes + id.size() + text.size());
    if (!hold) return result::err(command_error(call, hold.error() + "."));
    return TextCharge(std::make_shared<const BudgetHold>(std::move(hold).value()));
}

// The entry made, charged with its id and text.
result::Result<MenuEntry, json> charged(const PageCall& call, const ResourceTable& resources, MenuEntry entry,
                                        std::string_view text) {
    auto charge = text_charge(call, resources, entry.id(), text);
    if (!charge) return result::err(std::move(charge).error());
    // The entry bears the charge from here on; a failed hold refuses the call before anything is
    // kept.
    entry.bear(std::move(charge).value());
    return entry;
}

// "icon": an image's resource number, or null for none.
result::Result<std::shared_ptr<const MenuIcon>, json> icon_argument(const PageCall& call,
                                                                    const ResourceTable& resources) {
    auto given = optional_argument<std::uint64_t>(call, "icon");
    if (!given) return result::err(std::move(given).error());
    // A missing or null "icon" yields an empty pointer instead of an error, and set_icon receives
    // it as such.
    if (!given.value()) return std::shared_ptr<const MenuIcon>{};
    auto image = resource_argument<ImageResource>(call, resources, "icon", "an image");
    if (!image) return result::err(std::move(image).error());
    return std::shared_ptr<const MenuIcon>(image.value()->pixels());
}

// ---- the entry's properties

bool read_property(std::string_view command, const PageCall& call, const MenuEntry& entry) {
    const auto* item = entry.as_item();
    const auto* sub = entry.as_submenu();
    const auto* predefined = entry.as_predefined();
    if (command == "text") {
        if (item) return resolve_with(call, item->text());
        if (sub) return resolve_with(call, sub->title());
        if (predefined) return resolve_with(call, predefined->text());
        // Only a separator reaches this line, since it is neither item, submenu nor predefined.
        return reject_with(call, command_error(call, "a separator has no text."));
    }
    if (command == "is_enabled") {
        if (item) return resolve_with(call, item->is_enabled());
        if (sub) return resolve_with(call, sub->is_enabled());
        return resolve_with(call, true);  // predefined items are always usable
    }
    // is_checked
    if (!item || !item->is_checkable()) return reject_with(call, command_error(call, "the entry is no check item."));
    return resolve_with(call, item->is_checked());
}

// The new text is held before the old one is given back, so that no
// moment holds less than the page keeps.
bool change_text(const PageCall& call, const MenuEntry& entry, const ResourceTable& resources) {
    const auto* item = entry.as_item();
    const auto* sub = entry.as_submenu();
    auto text = argument<std::string>(call, "text");
    if (!text) return reject_with(call, text.error());
    // The text argument is read and checked before the kind, so a missing "text" is reported even
    // for a predefined item.
    if (!item && !sub) return reject_with(call, command_error(call, "a predefined item keeps its text."));
    // The length bound is checked before any budget is held, so an oversized text never touches
    // the page's budget.
    if (auto fits = detail::within_bound(call, "text", text.value(), kMaxMenuTextBytes); !fits)
        return reject_with(call, fits.error());
    auto charge = text_charge(call, resources, entry.id(), text.value());
    if (!charge) return reject_with(call, charge.error());
    if (item) return done(call, item->set_text(std::move(text).value(), std::move(charge).value()));
    return done(call, sub->set_title(std::move(text).value(), std::move(charge).value()));
}

bool change_property(std::string_view command, const PageCall& call, const MenuEntry& entry,
                     const ResourceTable& resources) {
    const auto* item = entry.as_item();
    const auto* sub = entry.as_submenu();
    if (command == "set_text") return change_text(call, entry, resources);
    if (command == "set_enabled") {
        auto enabled = argument<bool>(call, "enabled");
        if (!enabled) return reject_with(call, enabled.error());
        if (item) return done(call, item->set_enabled(enabled.value()));
        if (sub) return done(call, sub->set_enabled(enabled.value()));
        return reject_with(call, command_error(call, "a predefined item is always enabled."));
    }
    // Only set_checked, set_accelerator and set_icon are left, and all three need a plain menu
    // item.
    if (!item) return reject_with(call, command_error(call, "the entry is no menu item."));
    if (command == "set_checked") {
        auto checked = argument<bool>(call, "checked");
        if (!checked) return reject_with(call, checked.error());
        if (!item->is_checkable()) return reject_with(call, command_error(call, "the entry is no check item."));
        return done(call, item->set_checked(checked.value()));
    }
    if (command == "set_accelerator") {
        auto accelerator = optional_argument<std::string>(call, "accelerator");
        if (!accelerator) return reject_with(call, accelerator.error());
        const auto& text = accelerator.value();
        // A missing or null "accelerator" is passed as nullopt.
        return done(call, item->set_accelerator(text ? std::optional<std::string_view>(*text) : std::nullopt));
    }
    // set_icon
    auto icon = icon_argument(call, resources);
    if (!icon) return reject_with(call, icon.error());
    return done(call, item->set_icon(std::move(icon).value()));
}

// In handle these lists decide which commands reach read_property and change_property. Each
// function treats its last command as the fallthrough case, so a name added here must also get its
// own branch there.
constexpr std::array<std::string_view, 3> kReadable{"text", "is_enabled", "is_checked"};
constexpr std::array<std::string_view, 5> kChangeable{"set_text", "set_enabled", "set_checked",
                                                       "set_accelerator", "set_icon"};

// A linear scan; the lists have at most seven names.
template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view command) {
    for (auto name : names)
        if (name == command) return true;
    return false;
}

// ---- the list of a menu or submenu

bool change_list(std::string_view command, const PageCall& call, ResourceTable& resources,
                 const MenuContainer& container) {
    if (command == "remove") {
        auto entry = entry_argument(call, resources, "item");
        if (!entry) return reject_with(call, entry.error());
        return done(call, container.remove(entry.value()->entry()));
    }
    if (command == "remove_at") {
        auto position = argument<std::uint64_t>(call, "position");
        if (!position) return reject_with(call, position.error());
        // The entry that left is answered in described form, so the page gets a number for it even
        // if it had closed its earlier one.
        auto removed = container.remove_at(position.value());
        if (!removed) return reject_with(call, failure(call, removed.error()));
        return resolve_described(call, resources, removed.value());
    }
    auto entries = entries_argument(call, resources);
    if (!entries) return reject_with(call, entries.error());
    // "prepend" keeps position 0; "append" uses the current length.
    std::size_t position = 0;
    if (command == "append") {
        position = container.items().size();
    } else if (command == "insert") {
        auto given = argument<std::uint64_t>(call, "position");
        if (!given) return reject_with(call, given.error());
        position = given.value();
    }
    // The model checks the position again on the main thread, where it cannot move.
    return done(call, container.insert_items(entries.value(), position));
}

bool read_list(std::string_view command, const PageCall& call, ResourceTable& resources,
               const MenuContainer& container) {
    if (command == "get") {
        auto id = argument<std::string>(call, "id");
        if (!id) return reject_with(call, id.error());
        auto entry = find_entry(container, id.value());
        if (!entry) return resolve_with(call, nullptr);
        return resolve_described(call, resources, *entry);
    }
    json list = json::array();
    for (const auto& entry : container.items()) {
        auto described = describe(call, resources, entry);
        if (!described) return reject_with(call, described.error());
        list.push_back(std::move(described).value());
    }
    return resolve_with(call, list);
}

// A NaN or infinite coordinate becomes 0, and any other value is held within 0 to extent - 1. With
// a width of 800, 900 becomes 799 and -5 becomes 0. An extent of 0 or less gives 0.
double clamped(double coordinate, int extent) {
    if (!std::isfinite(coordinate)) return 0;
    return std::clamp(coordinate, 0.0, std::max(0.0, static_cast<double>(extent) - 1));
}

}  // namespace

ViewPoint ViewPoint::clamped_to(int width, int height) const { return {clamped(x, width), clamped(y, height)}; }

// Gives the phrase that refusals such as wrong_resource use for this resource.
std::string_view MenuEntryResource::kind() const {
    if (entry_.as_submenu()) return "a submenu";
    if (entry_.as_item()) return "a menu item";
    if (entry_.as_separator()) return "a separator";
    return "a predefined item";
}

bool MenuGroup::create(const PageCall& call) {
    // The shared arguments "kind", "text" and "enabled" are read first, so an ill-typed one
    // refuses the call whatever the kind.
    auto kind = argument<std::string>(call, "kind");
    if (!kind) return reject_with(call, kind.error());
    auto text = detail::bounded_text(call, "text", kMaxMenuTextBytes);
    if (!text) return reject_with(call, text.error());
    auto enabled = optional_argument<bool>(call, "enabled");
    if (!enabled) return reject_with(call, enabled.error());
    const AppHandle& app = call.app();
    // Keeps the resource and answers {rid, id}; the id is the one the page sees.
    auto keep = [&](std::shared_ptr<Resource> made, const std::string& id) {
        return keep_made(call, resources_, std::move(made), id);
    };
    // An entry with a text, held against the page's budget with it.
    auto keep_charged = [&](MenuEntry entry, std::string_view entry_text, const std::string& id) {
        auto made = charged(call, resources_, std::move(entry), entry_text);
        if (!made) return reject_with(call, made.error());
        return keep(std::make_shared<MenuEntryResource>(std::move(made).value()), id);
    };

    if (kind.value() == "menu" || kind.value() == "submenu") {
        auto entries = entries_argument(call, resources_);
        if (!entries) return reject_with(call, entries.error());
        // A top-level menu is kept without a charge; only entries go through keep_charged.
        if (kind.value() == "menu") {
            auto menu = Menu::with_items(app, entries.value());
            if (!menu) return reject_with(call, failure(call, menu.error()));
            return keep(std::make_shared<MenuResource>(*menu), menu->id());
        }
        // A submenu without "text" gets an empty title but is still charged kEntryBytes plus its
        // id.
        const std::string title = text.value().value_or("");
        auto sub = Submenu::with_items(app, title, enabled.value().value_or(true), entries.value());
        if (!sub) return reject_with(call, failure(call, sub.error()));
        return keep_charged(*sub, title, sub->id());
    }
    if (kind.value() == "predefined") {
        auto name = argument<std::string>(call, "item");
        if (!name) return reject_with(call, name.error());
        if (name.value() == "separator") {
            auto separator = MenuSeparator::create(app);
            // A separator has no text, yet it still holds kEntryBytes and its id against the
            // budget.
            return keep_charged(separator, "", separator.id());
        }
        for (const auto& [known, predefined_kind] : kPredefined) {
            if (known != name.value()) continue;
            // The optional text is passed as given, and the charge uses item.text(), the text the
            // model gives the item.
            auto item = PredefinedMenuItem::create(app, predefined_kind, text.value());
            return keep_charged(item, item.text(), item.id());
        }
        return reject_with(call, command_error(call, "\"item\" must be one of " + predefined_names() + "."));
    }
    // Only "item", "check" and "icon" reach the code below.
    if (kind.value() != "item" && kind.value() != "check" && kind.value() != "icon")
        return reject_with(call, command_error(call, "\"kind\" must be one of \"menu\", \"submenu\", \"item\", "
                                                     "\"check\", \"icon\", \"predefined\"."));

    auto id = optional_argument<std::string>(call, "id");
    if (!id) return reject_with(call, id.error());
    auto accelerator = optional_argument<std::string>(call, "accelerator");
    if (!accelerator) return reject_with(call, accelerator.error());
    auto checked = optional_argument<bool>(call, "checked");
    if (!checked) return reject_with(call, checked.error());
    std::shared_ptr<const MenuIcon> icon;
    if (kind.value() == "icon") {
        auto image = resource_argument<ImageResource>(call, resources_, "icon", "an image");
        if (!image) return reject_with(call, image.error());
        icon = image.value()->pixels();
    }
    // next_item_ advances before the model is asked, so a failed create still uses up its number.
    // Numbers are never reused by this group.
    const std::uint64_t number = next_item_++;
    // Without an "id" the page id is "item-" plus the number. Number 4 gives page id "item-4" and
    // model id "quelm-page-item-4:item-4".
    const std::string page_id = id.value().value_or("item-" + std::to_string(number));
    const std::string model_id = page_item_id(number, page_id);
    const auto shortcut = accelerator.value() ? std::optional<std::string_view>(*accelerator.value()) : std::nullopt;
    const std::string item_text = text.value().value_or("");
    auto item = kind.value() == "check"
                    ? MenuItem::create_check(app, model_id, item_text, enabled.value().value_or(true),
                                             checked.value().value_or(false), shortcut)
                    : MenuItem::create(app, model_id, item_text, enabled.value().value_or(true), shortcut);
    if (!item) return reject_with(call, failure(call, item.error()));
    if (icon) {
        // A fresh item is shown nowhere yet; nothing needs telling.
        if (auto set = item->set_icon(icon); !set) return reject_with(call, failure(call, set.error()));
    }
    // The answer carries the page's id, not the model id.
    return keep_charged(*item, item_text, page_id);
}

bool MenuGroup::handle(std::string_view command, const PageCall& call) {
    if (command == "new") return create(call);
    if (command == "create_default") {
        auto menu = default_app_menu(call.app());
        if (!menu) return reject_with(call, failure(call, menu.error()));
        return keep_made(call, resources_, std::make_shared<MenuResource>(*menu), menu->id());
    }
    // Every property command first needs the entry under "rid".
    if (one_of(kReadable, command) || one_of(kChangeable, command)) {
        auto entry = entry_argument(call, resources_, "rid");
        if (!entry) return reject_with(call, entry.error());
        if (one_of(kReadable, command)) return read_property(command, call, entry.value()->entry());
        return change_property(command, call, entry.value()->entry(), resources_);
    }
    if (command == "set_as_app_menu" || command == "set_as_window_menu") return set_as_menu_bar(call);
    // The entry must still be a submenu, so a wrong "rid" is refused just as on a desktop that has
    // these roles.
    if (command == "set_as_help_menu_for_nsapp" || command == "set_as_windows_menu_for_nsapp") {
        // Roles of the macOS menu bar; this desktop has none of them.
        auto entry = entry_argument(call, resources_, "rid");
        if (!entry) return reject_with(call, entry.error());
        if (!entry.value()->entry().as_submenu())
            return reject_with(call, command_error(call, "the entry is no submenu."));
        return resolve_with(call, nullptr);
    }
    if (command == "popup") {
        auto container = container_argument(call, resources_);
        if (!container) return reject_with(call, container.error());
        auto at = optional_argument<json>(call, "position");
        if (!at) return reject_with(call, at.error());
        std::optional<ViewPoint> point;
        if (const auto& given = at.value()) {
            // "y" is looked up only on an object. The check below covers a non-object, a missing
            // coordinate and a non-number with one message.
            const auto x = given->find("x"), y = given->is_object() ? given->find("y") : given->end();
            if (!given->is_object() || x == given->end() || y == given->end() || !x->is_number() || !y->is_number())
                return reject_with(call, command_error(call, "\"position\" must be an object {x, y} of numbers."));
            point = ViewPoint{x->get<double>(), y->get<double>()};
        }
        // Arguments are checked before the presenter, so a malformed call reports its argument
        // error even where popups are unavailable.
        if (!presenter_) return reject_with(call, not_available_message(call.command()));
        // A submenu pops up as a menu of its own entries.
        auto menu = Menu::with_items(call.app(), container.value().items());
        if (!menu) return reject_with(call, failure(call, menu.error()));
        return done(call, presenter_->popup(call.caller().window_label, *menu, point));
    }
    constexpr std::array<std::string_view, 7> kLists{"append", "prepend", "insert", "remove",
                                                     "remove_at", "items", "get"};
    // false is returned only for commands that no branch names; every other path answers the call.
    if (!one_of(kLists, command)) return false;
    auto container = container_argument(call, resources_);
    if (!container) return reject_with(call, container.error());
    if (command == "items" || command == "get") return read_list(command, call, resources_, container.value());
    return change_list(command, call, resources_, container.value());
}

bool MenuGroup::set_as_menu_bar(const PageCall& call) {
    if (!presenter_) return reject_with(call, not_available_message(call.command()));
    // Looked up and shown on the main thread, where a web view's document
    // is also forgotten: a call under way when its document went finds the
    // menu freed, and so cannot bring it back after the program's returned.
    std::optional<json> refused;
    Status shown = result::ok_unit;
    // The lambda returns nothing, so its outcome is copied out through refused and shown. A failed
    // run is reported first, then a refused lookup, then the presenter's status.
    auto ran = call.app().main_thread().run_sync([&] {
        auto menu = resource_argument<MenuResource>(call, resources_, "rid", "a menu");
        if (!menu) {
            refused = std::move(menu).error();
            return;
        }
        shown = presenter_->show_as_menu_bar(menu.value()->menu());
        // The owner is recorded only when the bar was shown, so forget_webview restores the app
        // menu only for the web view whose menu is up.
        if (shown) menu_bar_owner_ = call.caller().webview_label;
    });
    if (!ran) return reject_with(call, failure(call, ran.error()));
    if (refused) return reject_with(call, *refused);
    return done(call, shown);
}

void MenuGroup::forget_webview(const AppHandle& app, std::string_view webview) {
    if (!presenter_) return;
    // Once the main loop has ended there is no menu bar left to give back.
    (void)app.main_thread().run_sync([&] {
        // When another web view goes, the bar is left alone.
        if (menu_bar_owner_ != webview) return;
        menu_bar_owner_.reset();
        // Nobody waits for this to hear of a failure.
        (void)presenter_->restore_app_menu();
    });
}

bool deliver_menu_click(const ResourceTable& resources, EventHub& events, std::string_view item_id) {
    // Ids without the prefix belong to the program's own items. false leaves them to the caller.
    if (!item_id.starts_with(kPageItemPrefix)) return false;
    auto found = resources.find([&](const Resource& r) {
        const auto* held = dynamic_cast<const MenuEntryResource*>(&r);
        // The full model id is compared, so the number in it tells apart items that share a page
        // id.
        return held && held->entry().as_item() && held->entry().id() == item_id;
    });
    // An item whose number the page closed reaches nobody.
    if (!found) return true;
    const MenuEntry& entry = static_cast<const MenuEntryResource&>(*found->resource).entry();
    json payload = {{"rid", found->id}, {"id", page_id_of(entry)}};
    // A check item adds its state as the model holds it at delivery.
    if (entry.as_item()->is_checkable()) payload["checked"] = entry.as_item()->is_checked();
    // Addressed to the web view whose table holds the item, with its number there and its page id.
    events.emit(Channel::app, kMenuEvent, payload, found->webview);
    return true;
}

// Gives code outside this file the same stripping as page_id_of.
std::string page_entry_id(const MenuEntry& entry) { return page_id_of(entry); }

}  // namespace shell
