// The state of the one running application behind App, Window and Webview
// handles. Lives from the build until the process ends; touched only on
// the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_theme.hpp"
#include "shell/bridge/backend.hpp"
#include "shell/gtk/app.hpp"
#include "shell/gtk/glib_main_thread.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/menu_bar.hpp"

namespace shell::gtk {

// Where a window's web view and its frame stood on the screen.
struct WindowPlace {
    PhysicalPosition inner;
    PhysicalPosition outer;
};

struct OpenWindow {
    GtkWindow* window;
    WebKitWebView* view;
    // Taken when the window is hidden: it shows there again, and a hidden
    // window is asked where it is by pages that still run in it.
    std::optional<WindowPlace> last_place{};
};

struct ShellRuntime {
    std::string identifier;
    std::string product_name;
    std::vector<std::string> page_scripts;
    GtkApplication* gtk_app = nullptr;
    std::shared_ptr<GlibMainThread> main_thread;
    std::shared_ptr<MenuBar> menu_bar;
    std::optional<AppHandle> handle;
    std::optional<Menu> app_menu;
    GObjectPtr<WebKitNetworkSession> session;
    std::unique_ptr<DesktopTheme> theme;
    std::map<std::string, OpenWindow> windows;

    std::vector<MenuEventHandler> menu_handlers;
    std::vector<WindowEventHandler> window_handlers;
    std::unique_ptr<Bridge> bridge;
    SetupHook setup;
    RunEventHandler run_handler;
    bool ready = false;

    WebKitNetworkSession* network_session();
    Window window_handle(const std::string& label) { return Window(*handle, label); }
    Webview webview_handle(const std::string& label) { return Webview(*handle, label); }
    void emit_window_event(const std::string& label, WindowEvent& event);
    void emit_run_event(RunEvent::Kind kind);
    void carry_out(PredefinedKind kind);
    // Hides one of the windows, keeping its place on the screen.
    void conceal(GtkWindow* window);
    OpenWindow* find(const std::string& label);
};

// The runtime of the application `app` belongs to; set once at build.
ShellRuntime* runtime_of(const AppHandle& app);

}  // namespace shell::gtk
