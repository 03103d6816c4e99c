// One top-level GTK window with a WebKit web view filling it, wired to the
// callbacks the shell hands in. This layer knows GTK and WebKit only; the
// shell's own window and event types are built on top of it.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/gtk/bridge_relay.hpp"

namespace shell::gtk {

// The web view asks where to store a download; the callback may change
// `destination`, which starts as the path WebKit proposes. `id` is the
// download's own, unique in its network session.
struct DownloadRequested {
    std::uint64_t id;
    std::string url;
    std::filesystem::path destination;
};

// A download has ended, successfully or not. Reported once per download.
struct DownloadFinished {
    std::uint64_t id;
    std::string url;
    std::optional<std::filesystem::path> path;
    bool success = false;
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;
// Answers whether the download may go on (ignored for DownloadFinished).
using DownloadCallback = std::function<bool(DownloadEvent&)>;
// A page asked for a new window for `url`. The backend never opens one.
using NewWindowCallback = std::function<void(const std::string& url)>;
// Answers whether the window may close.
using CloseRequestCallback = std::function<bool()>;

struct WebWindowSpec {
    std::string url;
    std::string title;
    std::string user_agent;  // empty: WebKit's own
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool maximized = false;
    std::vector<std::string> page_scripts;  // page world, document start, every frame
    RelayHandler relay;                     // the bridge; none: no relay installed
    DownloadCallback on_download;
    NewWindowCallback on_new_window;
    CloseRequestCallback on_close_request;
    std::function<void()> on_destroyed;
};

struct WebWindow {
    GtkWindow* window = nullptr;  // owned by GTK (the application's window list)
    WebKitWebView* view = nullptr;
};

// Builds, configures and shows the window. The session must outlive it.
result::Result<WebWindow, std::string> create_web_window(GtkApplication* app,
                                                         WebKitNetworkSession* session,
                                                         WebWindowSpec spec);

// Hides `window` and keeps whether it was maximized: the window system
// forgets that once the window is withdrawn.
void conceal_window(GtkWindow* window);
// Shows `window` again, maximized when it was so when it was hidden.
void reveal_window(GtkWindow* window);

// A network session whose data and cache live under the application's own
// folders (XDG data and cache homes joined with `app_id`), never the user's
// browser's. It routes downloads to the callback of the view that started them.
WebKitNetworkSession* create_network_session(const std::string& app_id);

}  // namespace shell::gtk
