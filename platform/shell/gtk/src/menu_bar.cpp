#include "shell/gtk/menu_bar.hpp"

#include <algorithm>
#include <string_view>

namespace shell::gtk {
namespace {

// GTK's accelerator syntax for a model shortcut: the key by its keysym
// name, for a bare symbol such as ">" would not parse.
std::string gtk_accelerator(const Accelerator& accelerator) {
    std::string text;
    if (accelerator.modifiers & Accelerator::Control) text += "<Control>";
    if (accelerator.modifiers & Accelerator::Shift) text += "<Shift>";
    if (accelerator.modifiers & Accelerator::Alt) text += "<Alt>";
    if (accelerator.modifiers & Accelerator::Super) text += "<Super>";
    return text + accelerator.keysym();
}

// The shortcuts a desktop user expects on the predefined items; editing
// keys are left to the web view, which handles them in its fields.
const char* predefined_accelerator(PredefinedKind kind) {
    switch (kind) {
        case PredefinedKind::Quit: return "<Control>q";
        case PredefinedKind::CloseWindow: return "<Control>w";
        default: return nullptr;
    }
}

// Hide Others and Show All have no meaning on this desktop.
bool shown_here(PredefinedKind kind) {
    return kind != PredefinedKind::HideOthers && kind != PredefinedKind::ShowAll;
}

void set_accels(GtkApplication* app, const std::string& action, const std::string& accel) {
    const char* accels[] = {accel.c_str(), nullptr};
    std::string detailed = "app." + action;
    gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
}

// GMenu carries icons serialised; a GBytesIcon of PNG bytes survives that.
GObjectPtr<GIcon> png_icon(const MenuIcon& icon) {
    auto pixels = adopt_bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto texture = adopt(gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                GDK_MEMORY_R8G8B8A8, pixels.get(), icon.width * 4));
    auto png = adopt_bytes(gdk_texture_save_to_png_bytes(texture.get()));
    return adopt(g_bytes_icon_new(png.get()));
}

// The menu entry of `item` for the action `detailed`, with its icon.
GObjectPtr<GMenuItem> menu_item_of(const MenuItem& item, const std::string& detailed) {
    auto entry = adopt(g_menu_item_new(item.text().c_str(), detailed.c_str()));
    if (auto icon = item.icon(); icon && !icon->rgba.empty()) g_menu_item_set_icon(entry.get(), png_icon(*icon).get());
    return entry;
}

}  // namespace

MenuBar::MenuBar(GtkApplication* app, ItemClicked on_item, PredefinedClicked on_predefined, Placement placement)
    : app_(app), on_item_(std::move(on_item)), on_predefined_(std::move(on_predefined)), placement_(placement),
      root_(adopt(g_menu_new())) {}

MenuBar::~MenuBar() {
    if (rerender_source_) g_source_remove(rerender_source_);
    clear();
    if (gtk_application_get_menubar(app_) == model()) gtk_application_set_menubar(app_, nullptr);
}

Status MenuBar::show(const Menu& menu) {
    clear();
    menu_ = menu;
    containers_.push_back(menu.id());
    if (auto rendered = render_container(menu, root_.get()); !rendered) {
        clear();
        return rendered;
    }
    // A window copies the application's menu bar model when it is realized
    // and never asks again: a model set later would reach no open window,
    // which would go on showing the old one with its actions gone. So the
    // application keeps this one model, and a new menu only changes its
    // contents, which every window follows.
    if (placement_ == Placement::MenuBar && gtk_application_get_menubar(app_) != model())
        gtk_application_set_menubar(app_, model());
    return result::ok_unit;
}

void MenuBar::clear() {
    remove_actions();
    placed_.clear();
    containers_.clear();
    g_menu_remove_all(root_.get());
    menu_.reset();
}

Status MenuBar::render_container(const MenuContainer& container, GMenu* target) {
    const auto items = container.items();
    GMenu* section = nullptr;
    auto open_section = [&] {
        auto fresh = adopt(g_menu_new());
        g_menu_append_section(target, nullptr, G_MENU_MODEL(fresh.get()));
        section = fresh.get();  // the parent menu keeps it alive
    };
    for (const auto& entry : items) {
        if (entry.as_separator()) {
            open_section();
            continue;
        }
        if (!section) open_section();
        if (const auto* submenu = entry.as_submenu()) {
            auto child = adopt(g_menu_new());
            containers_.push_back(submenu->id());
            if (auto rendered = render_container(*submenu, child.get()); !rendered) return rendered;
            g_menu_append_submenu(section, submenu->title().c_str(), G_MENU_MODEL(child.get()));
        } else if (const auto* item = entry.as_item()) {
            add_item(*item, section);
        } else if (const auto* predefined = entry.as_predefined()) {
            add_predefined(*predefined, section);
        }
    }
    return result::ok_unit;
}

void MenuBar::add_item(const MenuItem& item, GMenu* section) {
    auto activate = [this, item] {
        // The page or program hears of the click with the new state.
        if (item.is_checkable()) (void)item.set_checked(!item.is_checked());
        on_item_(MenuEvent{item.id()});
    };
    auto action = new_action(std::move(activate), item.is_enabled(),
                             item.is_checkable() ? std::optional<bool>(item.is_checked()) : std::nullopt);
    std::string detailed = "app." + action;
    g_menu_append_item(section, menu_item_of(item, detailed).get());
    if (item.accelerator()) set_accels(app_, action, gtk_accelerator(*item.accelerator()));
    placed_.push_back(PlacedItem{item, section, action});
}

void MenuBar::add_predefined(const PredefinedMenuItem& item, GMenu* section) {
    if (!shown_here(item.kind())) return;
    auto action = new_action([this, kind = item.kind()] { on_predefined_(kind); }, true);
    std::string detailed = "app." + action;
    g_menu_append(section, item.text().c_str(), detailed.c_str());
    if (const char* accel = predefined_accelerator(item.kind())) set_accels(app_, action, accel);
}

std::string MenuBar::new_action(std::function<void()> activate, bool enabled, std::optional<bool> checked) {
    // Item ids are the program's texts and need not be valid action names;
    // a popup's actions live beside the menu bar's.
    std::string name = std::string(placement_ == Placement::Popup ? "popup-" : "menu-") +
                       std::to_string(next_action_++);
    // A boolean state makes GTK show the item as a check item.
    auto* action = checked ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(*checked))
                           : g_simple_action_new(name.c_str(), nullptr);
    g_simple_action_set_enabled(action, enabled);
    auto& stored = activations_.emplace_back(std::make_unique<std::function<void()>>(std::move(activate)));
    g_signal_connect(action, "activate",
                     G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                         (*static_cast<std::function<void()>*>(data))();
                     }),
                     stored.get());
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action));
    g_object_unref(action);
    actions_.push_back(name);
    return name;
}

void MenuBar::remove_actions() {
    for (const auto& name : actions_) {
        std::string detailed = "app." + name;
        const char* none[] = {nullptr};
        gtk_application_set_accels_for_action(app_, detailed.c_str(), none);
        g_action_map_remove_action(G_ACTION_MAP(app_), name.c_str());
    }
    actions_.clear();
    activations_.clear();
}

void MenuBar::text_changed(const MenuItem& item) {
    for (const auto& placed : placed_) {
        if (!(placed.item == item)) continue;
        auto* model = G_MENU_MODEL(placed.section);
        std::string detailed = "app." + placed.action;
        for (int i = 0, n = g_menu_model_get_n_items(model); i < n; ++i) {
            GCharPtr action;
            char* raw = nullptr;
            if (!g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &raw)) continue;
            action.reset(raw);
            if (detailed != action.get()) continue;
            g_menu_remove(placed.section, i);
            g_menu_insert_item(placed.section, i, menu_item_of(item, detailed).get());
            break;
        }
    }
}

void MenuBar::enabled_changed(const MenuItem& item) {
    for (const auto& placed : placed_) {
        if (!(placed.item == item)) continue;
        auto* action = g_action_map_lookup_action(G_ACTION_MAP(app_), placed.action.c_str());
        if (action) g_simple_action_set_enabled(G_SIMPLE_ACTION(action), item.is_enabled());
    }
}

void MenuBar::checked_changed(const MenuItem& item) {
    for (const auto& placed : placed_) {
        if (!(placed.item == item)) continue;
        auto* action = g_action_map_lookup_action(G_ACTION_MAP(app_), placed.action.c_str());
        if (action) g_simple_action_set_state(G_SIMPLE_ACTION(action), g_variant_new_boolean(item.is_checked()));
    }
}

bool MenuBar::shows(const MenuItem& item) const {
    return std::any_of(placed_.begin(), placed_.end(), [&](const PlacedItem& placed) { return placed.item == item; });
}

void MenuBar::looks_changed(const MenuItem& item) {
    if (shows(item)) render_later();
}

void MenuBar::items_changed(std::string_view container_id) {
    if (std::find(containers_.begin(), containers_.end(), container_id) != containers_.end()) render_later();
}

void MenuBar::render_later() {
    if (!menu_ || rerender_source_) return;
    // The change may come from inside an item's own activation, whose
    // callable a render would destroy; render once the loop is idle.
    rerender_source_ = g_idle_add(
        [](gpointer data) -> gboolean {
            auto* bar = static_cast<MenuBar*>(data);
            bar->rerender_source_ = 0;
            if (bar->menu_) {
                Menu menu = *bar->menu_;
                // A failed render leaves no half-built bar; nobody waits for the error.
                (void)bar->show(menu);
            }
            return G_SOURCE_REMOVE;
        },
        this);
}

}  // namespace shell::gtk
