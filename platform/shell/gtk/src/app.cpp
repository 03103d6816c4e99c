/*
 * Assembles the GTK backend of the application and runs it. Builder gathers plug-ins, handlers,
 * the command handler and a setup hook. build() checks the identifier, opens the display and
 * allocates a ShellRuntime that is never deleted. It then wires the menus, paths, plug-ins, the
 * AppHandle, the bridge and the web process extension, and connects the GApplication signals.
 * App::run hands control to GApplication: startup runs the setup hook, activate reports Ready and
 * later Reopen, and shutdown reports Exit. Every handle finds its runtime again through the
 * RuntimeLink kept in the application's state registry, and menu and tray items funnel their
 * predefined actions into ShellRuntime::carry_out.
 */
#include "shell/gtk/app.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "shell/gtk/gtk_folder_picker.hpp"
#include "menu_presenter.hpp"
#include "process_image_decoder.hpp"
#include "screen_backend.hpp"
#include "webview_backend.hpp"
#include "window_backend.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/xdg_path_resolver.hpp"
#include "shell_runtime.hpp"

namespace shell {
namespace gtk {
namespace {

// Found through the application's state registry, so that every handle of
// the application leads back to its runtime.
struct RuntimeLink {
    // Not owned: the runtime is never freed, so the pointer stays valid for the whole process.
    ShellRuntime* runtime;
};

// Feeds the visibility flag of each RunEvent; with no windows at all the answer is false.
bool any_window_visible(const ShellRuntime& runtime) {
    for (const auto& [label, open] : runtime.windows) {
        if (gtk_widget_get_visible(GTK_WIDGET(open.window))) return true;
    }
    return false;
}

// Null when GTK has no active window or the active one is not among the runtime's windows.
WebKitWebView* active_view(ShellRuntime& runtime) {
    auto* active = gtk_application_get_active_window(runtime.gtk_app);
    for (auto& [label, open] : runtime.windows) {
        if (open.window == active) return open.view;
    }
    return nullptr;
}

// Only the six editing kinds have a WebKit command; every other kind yields null, which
// carry_out's default branch then ignores.
const char* editing_command(PredefinedKind kind) {
    switch (kind) {
        case PredefinedKind::Undo: return WEBKIT_EDITING_COMMAND_UNDO;
        case PredefinedKind::Redo: return WEBKIT_EDITING_COMMAND_REDO;
        case PredefinedKind::Cut: return WEBKIT_EDITING_COMMAND_CUT;
        case PredefinedKind::Copy: return WEBKIT_EDITING_COMMAND_COPY;
        case PredefinedKind::Paste: return WEBKIT_EDITING_COMMAND_PASTE;
        case PredefinedKind::SelectAll: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
        default: return nullptr;
    }
}

void on_startup(GApplication* application, gpointer data) {
    auto* runtime = static_cast<ShellRuntime*>(data);
    // Hidden windows and a program without windows keep running until Quit.
    g_application_hold(application);
    // GTK 4 windows carry an icon name, not pixels: the program's icon is
    // found under the application id, in the icon theme or in the
    // application's resources, which GTK adds to the theme.
    gtk_window_set_default_icon_name(runtime->identifier.c_str());
    // The default application menu is put up before the setup hook runs, and a failure to show it
    // is ignored.
    if (runtime->app_menu) (void)runtime->menu_bar->show(*runtime->app_menu);
    if (!runtime->setup) return;
    App app = App::from_runtime(runtime);
    auto outcome = runtime->setup(app);
    // A failing setup hook ends the process; stderr is flushed first because abort runs no exit
    // handlers.
    if (!outcome) {
        std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                     outcome.error().c_str());
        std::fflush(stderr);
        std::abort();
    }
}

void on_activate(GApplication*, gpointer data) {
    auto* runtime = static_cast<ShellRuntime*>(data);
    // The first activation reports Ready and sets the flag; every later one reports Reopen.
    if (!runtime->ready) {
        runtime->ready = true;
        runtime->emit_run_event(RunEvent::Kind::Ready);
    } else {
        runtime->emit_run_event(RunEvent::Kind::Reopen);
    }
}

void on_shutdown(GApplication*, gpointer data) {
    auto* runtime = static_cast<ShellRuntime*>(data);
    runtime->emit_run_event(RunEvent::Kind::Exit);
    // Exit goes out while the bridge is still up; the bridge is shut down only afterwards.
    if (runtime->bridge) runtime->bridge->shut_down();
}

// Tray icon files may go where the program writes anyway: the temporary
// and runtime folders and the application's own configuration folder.
TraySetup tray_setup(ShellRuntime* runtime) {
    TraySetup setup;
    setup.icon_roots = {g_get_tmp_dir(), g_get_user_runtime_dir()};
    // The configuration folder is added only when the path resolver yields one.
    if (auto own = runtime->handle->path().app_config_dir()) setup.icon_roots.push_back(*own);
    // Predefined tray items take the same path as those of the menu bar.
    setup.carry_out = [runtime](PredefinedKind kind) { runtime->carry_out(kind); };
    return setup;
}

gboolean on_terminate(gpointer data) {
    g_application_quit(G_APPLICATION(data));
    // The source stays installed, so each further signal asks the application to quit again.
    return G_SOURCE_CONTINUE;
}

}  // namespace

// Null for a handle whose state holds no RuntimeLink; callers turn that into an error or an empty
// answer.
ShellRuntime* runtime_of(const AppHandle& app) {
    auto* link = app.state().try_get<RuntimeLink>();
    return link ? link->runtime : nullptr;
}

WebKitNetworkSession* ShellRuntime::network_session() {
    // The session is created on first use and kept for good, which satisfies create_web_window's
    // rule that the session outlive its windows.
    if (!session) session = adopt(create_network_session(identifier));
    return session.get();
}

OpenWindow* ShellRuntime::find(const std::string& label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
}

void ShellRuntime::emit_window_event(const std::string& label, WindowEvent& event) {
    Window window = window_handle(label);
    // Every handler gets the same event, so a prevent_close from any of them is visible to the
    // caller once the loop ends.
    for (const auto& handler : window_handlers) handler(window, event);
}

void ShellRuntime::emit_run_event(RunEvent::Kind kind) {
    if (!run_handler) return;
    // Visibility is computed at the moment of emission, not cached.
    run_handler(*handle, RunEvent{kind, any_window_visible(*this)});
}

void ShellRuntime::conceal(GtkWindow* window) {
    for (auto& [label, open] : windows) {
        if (open.window != window) continue;
        // A placement is recorded only when shown_place yields one; otherwise the last recorded
        // one stays.
        if (auto place = shown_place(open)) open.last_place = place;
    }
    conceal_window(window);
}

void ShellRuntime::carry_out(PredefinedKind kind) {
    // Without a window manager no window may count as active; the menu's
    // window items then act on the most recently used one.
    auto* active = gtk_application_get_active_window(gtk_app);
    if (!active) {
        GList* windows = gtk_application_get_windows(gtk_app);
        active = windows ? GTK_WINDOW(windows->data) : nullptr;
    }
    // With no window at all, active stays null: the window items do nothing, while Quit and About
    // still act.
    switch (kind) {
        case PredefinedKind::Quit: g_application_quit(G_APPLICATION(gtk_app)); return;
        case PredefinedKind::CloseWindow:
            if (active) gtk_window_close(active);
            return;
        case PredefinedKind::Hide:
            if (active) conceal(active);
            return;
        case PredefinedKind::Minimize:
            if (active) gtk_window_minimize(active);
            return;
        case PredefinedKind::Maximize:
            if (active) gtk_window_is_maximized(active) ? gtk_window_unmaximize(active) : gtk_window_maximize(active);
            return;
        case PredefinedKind::Fullscreen:
            if (active) gtk_window_is_fullscreen(active) ? gtk_window_unfullscreen(active) : gtk_window_fullscreen(active);
            return;
        case PredefinedKind::About:
            // When active is null the dialog is shown without a parent.
            gtk_show_about_dialog(active, "program-name", product_name.c_str(), nullptr);
            return;
        default:
            // Kinds that reach this branch with no editing command, or with no active shell
            // window, do nothing.
            if (const char* command = editing_command(kind)) {
                if (auto* view = active_view(*this)) {
                    // Chosen from the menu bar, the command comes while the
                    // menu's item holds the keyboard focus, and GTK then hands
                    // the focus to the menu bar, never back to the page. The
                    // command is meant for the page's focused field: give the
                    // web view the focus first, so that the field has it while
                    // the command acts and keeps it for the keys that follow.
                    gtk_widget_grab_focus(GTK_WIDGET(view));
                    webkit_web_view_execute_editing_command(view, command);
                }
            }
            return;
    }
}

}  // namespace gtk

// Runs during build, before the AppHandle exists, and installs the GTK folder picker into the
// parts.
Plugin dialog_plugin() {
    return Plugin{"dialog", [](AppParts& parts) -> Status {
                      parts.folder_picker = std::make_shared<gtk::GtkFolderPicker>();
                      return result::ok_unit;
                  }};
}

// Plug-ins and menu and window handlers accumulate in order; a second invoke_handler or setup call
// replaces the first.
struct Builder::Registrations {
    std::vector<Plugin> plugins;
    std::vector<MenuEventHandler> menu_handlers;
    std::vector<WindowEventHandler> window_handlers;
    CommandHandler commands;
    SetupHook setup;
};

Builder::Builder() : registrations_(std::make_unique<Registrations>()) {}
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder& Builder::plugin(Plugin plugin) {
    registrations_->plugins.push_back(std::move(plugin));
    return *this;
}
Builder& Builder::on_menu_event(MenuEventHandler handler) {
    registrations_->menu_handlers.push_back(std::move(handler));
    return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
    registrations_->commands = std::move(handler);
    return *this;
}
Builder& Builder::setup(SetupHook hook) {
    registrations_->setup = std::move(hook);
    return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
    registrations_->window_handlers.push_back(std::move(handler));
    return *this;
}

Result<App> Builder::build(AppContext context) && {
    const std::string& identifier = context.info.identifier;
    // The identifier is checked before GTK is touched, so an invalid one fails without opening a
    // display.
    if (!g_application_id_is_valid(identifier.c_str())) {
        return fail("the application identifier \"" + identifier + "\" is not valid");
    }
    if (!gtk_init_check()) return fail("no display could be opened");

    // The runtime lives until the process ends: handlers and handles of
    // the application point into it from every thread.
    auto* runtime = new gtk::ShellRuntime();
    runtime->identifier = identifier;
    runtime->product_name = context.info.name;
    for (auto script : context.page_scripts) runtime->page_scripts.emplace_back(script);
    runtime->gtk_app = gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    runtime->main_thread = std::make_shared<gtk::GlibMainThread>();
    runtime->theme = std::make_unique<gtk::DesktopTheme>(gtk_settings_get_default());
    // A click on a page's item goes to that page only; the rest are the program's.
    auto on_item = [runtime](const MenuEvent& event) {
        // When the bridge claims the click for a page's own item, the program's menu handlers
        // never see it.
        if (runtime->bridge && runtime->bridge->menu_item_clicked(event.id)) return;
        for (const auto& handler : runtime->menu_handlers) handler(*runtime->handle, event);
    };
    auto on_predefined = [runtime](PredefinedKind kind) { runtime->carry_out(kind); };
    runtime->menu_bar = std::make_shared<gtk::MenuBar>(runtime->gtk_app, on_item, on_predefined);
    // The popup menu shares the menu bar's callbacks; only its placement differs.
    auto popup_menu = std::make_shared<gtk::MenuBar>(runtime->gtk_app, on_item, on_predefined,
                                                     gtk::MenuBar::Placement::Popup);

    AppParts parts;
    parts.paths = std::make_shared<XdgPathResolver>(identifier, XdgPathResolver::process_sources());
    parts.main_thread = runtime->main_thread;
    // Menu changes reach both the menu bar and the popup.
    parts.menu_observer = std::make_shared<gtk::MenuObservers>(
        std::vector<std::shared_ptr<MenuObserver>>{runtime->menu_bar, popup_menu});
    // Plug-ins configure in registration order, and the first failure ends the build with that
    // plug-in's name.
    for (auto& plugin : registrations_->plugins) {
        if (auto configured = plugin.configure(parts); !configured) {
            return fail("the plug-in " + plugin.name + " failed: " + configured.error().message);
        }
    }
    auto handle = AppHandle::create(std::move(parts));
    if (!handle) return result::err(handle.error());
    runtime->handle = *handle;
    // Stored only once the handle exists, so every copy of the handle resolves to this runtime
    // through runtime_of.
    runtime->handle->state().manage(gtk::RuntimeLink{runtime});

    // The default menu is built from the handle, so it can only come after the handle is created.
    auto menu = default_app_menu(*runtime->handle);
    if (!menu) return fail("the default menu could not be created: " + menu.error().message);
    runtime->app_menu = *menu;

    // The handlers move into the runtime, leaving the builder's registrations empty.
    runtime->menu_handlers = std::move(registrations_->menu_handlers);
    runtime->window_handlers = std::move(registrations_->window_handlers);
    BridgeSetup bridge_setup{
        *runtime->handle, std::move(context.access), std::move(context.frontend), std::move(context.info),
        std::move(registrations_->commands), std::make_shared<gtk::GtkWindowQueries>(runtime),
        std::make_shared<gtk::GtkEventSink>(runtime)};
    bridge_setup.images = std::make_shared<gtk::ProcessImageDecoder>(gtk::image_decoder_program());
    bridge_setup.menus = std::make_shared<gtk::GtkMenuPresenter>(runtime, popup_menu);
    bridge_setup.tray = gtk::tray_setup(runtime);
    auto screens = std::make_shared<gtk::GtkScreens>(runtime);
    runtime->bridge = std::make_unique<Bridge>(std::move(bridge_setup),
                                               ScreenSetup{screens, screens, std::make_shared<gtk::GtkWebViews>(runtime)});
    // The extension directory is resolved from the program's own location; if the extension file
    // is missing there, the build fails before any web view exists.
    if (auto loaded = gtk::load_bridge_extension(webkit_web_context_get_default(),
                                                 gtk::bridge_extension_directory());
        !loaded) {
        return fail(loaded.error());
    }
    runtime->setup = std::move(registrations_->setup);

    g_signal_connect(runtime->gtk_app, "startup", G_CALLBACK(gtk::on_startup), runtime);
    g_signal_connect(runtime->gtk_app, "activate", G_CALLBACK(gtk::on_activate), runtime);
    g_signal_connect(runtime->gtk_app, "shutdown", G_CALLBACK(gtk::on_shutdown), runtime);
    // SIGTERM and SIGINT quit through the main loop, so shutdown still runs and Exit is still
    // reported.
    g_unix_signal_add(SIGTERM, gtk::on_terminate, runtime->gtk_app);
    g_unix_signal_add(SIGINT, gtk::on_terminate, runtime->gtk_app);
    return App::from_runtime(runtime);
}

// Valid only on an App returned by a successful build, which has set the handle.
AppHandle App::handle() const { return *runtime_->handle; }

void App::run(RunEventHandler handler) {
    runtime_->run_handler = std::move(handler);
    // The program's own options are read elsewhere; GApplication must not
    // reject them as unknown.
    char* argv[] = {const_cast<char*>(g_get_prgname() ? g_get_prgname() : "quelm"), nullptr};
    int status = g_application_run(G_APPLICATION(runtime_->gtk_app), 1, argv);
    // g_application_run returns after shutdown; the main-thread dispatcher is closed and all
    // streams are flushed before std::exit, so run never returns to its caller.
    runtime_->main_thread->close();
    std::fflush(nullptr);
    std::exit(status);
}

Status set_app_menu(const AppHandle& app, const Menu& menu) {
    auto* runtime = gtk::runtime_of(app);
    if (!runtime) return fail("the application has no window system");
    Status shown = result::ok_unit;
    // The menu bar is cleared and the old menu dropped before the new one is stored and shown, all
    // on the main thread; shown is read only afterwards.
    auto ran = app.main_thread().run_sync([&] {
        runtime->menu_bar->clear();
        runtime->app_menu.reset();
        runtime->app_menu = menu;
        shown = runtime->menu_bar->show(menu);
    });
    // A failure to reach the main thread is reported ahead of the show's own result.
    if (!ran) return ran;
    return shown;
}

std::optional<Window> get_window(const AppHandle& app, const std::string& label) {
    auto* runtime = gtk::runtime_of(app);
    // Empty when there is no runtime or no window by that label; the Window returned holds only
    // the label, so later calls fail if the window is gone by then.
    if (!runtime || !runtime->find(label)) return std::nullopt;
    return runtime->window_handle(label);
}

}  // namespace shell
