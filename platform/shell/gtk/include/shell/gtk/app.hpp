// The application on GTK 4 and WebKitGTK 6.0: builder, running application,
// run events and the web-view windows it owns.
//
// One process runs one application. Its GtkApplication carries the
// identifier as application id, so a second launch while the program runs
// is handed to the first instance as "activate", which reaches the run-event
// handler as a reopen. All handlers run on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/bridge/access_list.hpp"
#include "shell/bridge/app_group.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/error.hpp"
#include "shell/gtk/window.hpp"
#include "shell/menu.hpp"
#include "url/url.hpp"

namespace shell {

struct RunEvent {
    enum class Kind {
        Ready,   // the loop runs and the setup hook has run
        Reopen,  // the program was started again while it runs
        Exit,    // the loop is ending
    };
    Kind kind;
    bool has_visible_windows = false;
};

class App;

using MenuEventHandler = std::function<void(const AppHandle&, const MenuEvent&)>;
using WindowEventHandler = std::function<void(const Window&, WindowEvent&)>;
// The error's text is its description; a failure ends the process.
using SetupHook = std::function<result::Status<std::string>(App&)>;
using RunEventHandler = std::function<void(const AppHandle&, const RunEvent&)>;

// An addition to the application, set up when it is built.
struct Plugin {
    std::string name;
    // Contributes its services to the application's parts.
    std::function<Status(AppParts&)> configure;
};

// The dialog plug-in: folder panels through GtkFileChooserNative.
Plugin dialog_plugin();

// What the application is and what its pages may do; taken over whole
// when the application is built.
struct AppContext {
    AppInfo info;                           // name, version, identifier (reverse-DNS)
    url::Url frontend;                      // pages of this origin count as local
    AccessList access;                      // the page calls it admits
    std::vector<std::string_view> page_scripts;  // added to every page, in order
};

class Builder {
public:
    Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;
    ~Builder();

    Builder& plugin(Plugin plugin);
    Builder& on_menu_event(MenuEventHandler handler);
    // The program's handler of admitted page calls outside "plugin:".
    Builder& invoke_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);
    Builder& on_window_event(WindowEventHandler handler);

    // Opens the display, creates the application with its default menu, its
    // main thread, path resolver, plug-ins and command bridge. Fails with a
    // description.
    Result<App> build(AppContext context) &&;

private:
    struct Registrations;
    std::unique_ptr<Registrations> registrations_;
};

namespace gtk {
struct ShellRuntime;
}

class App {
public:
    AppHandle handle() const;

    // Runs the event loop with `handler` until the application quits, then
    // ends the process with the loop's status (0 after Quit or SIGTERM/SIGINT).
    [[noreturn]] void run(RunEventHandler handler);

    // For the backend itself.
    static App from_runtime(gtk::ShellRuntime* runtime) { return App(runtime); }

private:
    explicit App(gtk::ShellRuntime* runtime) : runtime_(runtime) {}
    gtk::ShellRuntime* runtime_;
};

// Replaces the application menu: the current one is removed and forgotten,
// then `menu` is remembered and shown, on the main thread. A page's menu
// bar is shown in its place only until the page's document goes; this one
// then comes back.
Status set_app_menu(const AppHandle& app, const Menu& menu);

// The window with this label, if it exists.
std::optional<Window> get_window(const AppHandle& app, const std::string& label);

}  // namespace shell
