/*
 * Builds a GTK window holding a WebKit web view, and routes the view's downloads, new-window
 * requests, close requests and destruction to callbacks given in the spec. The callbacks live in
 * one Callbacks struct stored as data on the web view and freed with it, and each signal handler
 * finds them through callbacks_of. Each download gets a DownloadTrack on the download object, with
 * an id from a counter kept on the network session, so the owner hears one request and at most one
 * end. Hiding and showing a window keep its maximized state across the hide.
 */
#include "shell/gtk/web_window.hpp"

#include <cstdint>
#include <memory>
#include <utility>

#include "shell/gtk/gobject_ptr.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kCallbacksKey = "quelm-web-window";
constexpr const char* kMaximizedKey = "quelm-maximized-when-hidden";

// Everything the signal handlers of one window need; owned by the web view.
struct Callbacks {
    DownloadCallback on_download;
    NewWindowCallback on_new_window;
    CloseRequestCallback on_close_request;
    std::function<void()> on_destroyed;
};

Callbacks* callbacks_of(WebKitWebView* view) {
    return view ? static_cast<Callbacks*>(g_object_get_data(G_OBJECT(view), kCallbacksKey)) : nullptr;
}

std::string request_uri(WebKitDownload* download) {
    auto* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A missing request or address gives an empty string.
    return uri ? uri : "";
}

// The path WebKit itself would use: the user's download folder joined with
// the suggested name.
std::filesystem::path proposed_destination(const char* suggested) {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // Without a download folder the home folder is used instead.
    std::filesystem::path base = folder ? folder : g_get_home_dir();
    // An empty or missing suggestion leaves just the folder, with a trailing separator.
    if (!suggested || !*suggested) return base / "";
    // filename() drops any folders in the suggestion, so "a/b/report.pdf" becomes report.pdf in
    // the download folder.
    return base / std::filesystem::path(suggested).filename();
}

// Per download: WebKit emits "failed" and then "finished"; the owner hears
// of exactly one end. The id tells this download from others of the same
// address (a double click on a link starts two).
struct DownloadTrack {
    std::uint64_t id;
    std::string url;
    bool ended = false;
};

constexpr const char* kDownloadCountKey = "quelm-download-count";

// Numbers the downloads of one network session, so ids never repeat there.
std::uint64_t next_download_id(WebKitNetworkSession* session) {
    auto* count = static_cast<std::uint64_t*>(g_object_get_data(G_OBJECT(session), kDownloadCountKey));
    // The counter is made on the session's first download and freed with the session, so the first
    // id is 0 and each later one is one higher.
    if (!count) {
        count = new std::uint64_t(0);
        g_object_set_data_full(G_OBJECT(session), kDownloadCountKey, count,
                               [](gpointer p) { delete static_cast<std::uint64_t*>(p); });
    }
    return (*count)++;
}

void report_end(WebKitDownload* download, bool success) {
    auto* track = static_cast<DownloadTrack*>(g_object_get_data(G_OBJECT(download), "quelm-track"));
    // The first of "failed" and "finished" sets ended, and the second is then ignored, as is any
    // end after a refusal; a failed download is thus reported once, with success false.
    if (!track || track->ended) return;
    track->ended = true;
    auto* callbacks = callbacks_of(webkit_download_get_web_view(download));
    if (!callbacks || !callbacks->on_download) return;
    DownloadFinished finished{track->id, track->url, std::nullopt, success};
    // The path is added only when WebKit has a destination for the download.
    if (const char* dest = webkit_download_get_destination(download)) {
        finished.path = std::filesystem::path(dest);
    }
    DownloadEvent event = std::move(finished);
    callbacks->on_download(event);
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
    auto* callbacks = callbacks_of(webkit_download_get_web_view(download));
    auto* track = static_cast<DownloadTrack*>(g_object_get_data(G_OBJECT(download), "quelm-track"));
    // Returning FALSE leaves the choice of destination to WebKit's default handling.
    if (!callbacks || !callbacks->on_download || !track) return FALSE;
    DownloadEvent event = DownloadRequested{track->id, track->url, proposed_destination(suggested)};
    // The handler may change the destination inside the event, which is read back below; a false
    // answer refuses the download.
    if (!callbacks->on_download(event)) {
        track->ended = true;  // a refused download is not reported as ending
        webkit_download_cancel(download);
        return TRUE;
    }
    const auto& destination = std::get<DownloadRequested>(event).destination;
    // Overwriting is allowed, so a file already at the chosen path is replaced.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, destination.c_str());
    return TRUE;
}

void on_download_started(WebKitNetworkSession* session, WebKitDownload* download, gpointer) {
    // The track is owned by the download object and freed with it; all three handlers find it
    // under the same key.
    auto* track = new DownloadTrack{next_download_id(session), request_uri(download)};
    g_object_set_data_full(G_OBJECT(download), "quelm-track", track,
                           [](gpointer p) { delete static_cast<DownloadTrack*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed",
                     G_CALLBACK(+[](WebKitDownload* d, GError*, gpointer) { report_end(d, false); }),
                     nullptr);
    g_signal_connect(download, "finished",
                     G_CALLBACK(+[](WebKitDownload* d, gpointer) { report_end(d, true); }), nullptr);
}

std::string navigation_uri(WebKitNavigationAction* action) {
    auto* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    // Every other kind of decision is left to WebKit by returning FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    std::string uri = navigation_uri(webkit_navigation_policy_decision_get_navigation_action(navigation));
    // The request is ignored and marked as handled whether or not a callback is set, so no window
    // opens either way.
    webkit_policy_decision_ignore(decision);
    if (auto* callbacks = callbacks_of(view); callbacks && callbacks->on_new_window) {
        callbacks->on_new_window(uri);
    }
    return TRUE;
}

// window.open() reaches "create" without a policy decision first.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    if (auto* callbacks = callbacks_of(view); callbacks && callbacks->on_new_window) {
        callbacks->on_new_window(navigation_uri(action));
    }
    // Returning null creates no web view, so window.open() opens nothing here; the callback gets
    // the address instead.
    return nullptr;
}

// A navigation that turns into a download ends the load with a policy
// error; WebKit would show an error page for it over the page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char*, GError* error, gpointer) {
    // TRUE, which keeps WebKit from showing its error page, is returned for this one policy error
    // only; other failures keep their error page.
    return error && error->domain == WEBKIT_POLICY_ERROR &&
           error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
}

gboolean on_close_request(GtkWindow*, gpointer data) {
    auto* callbacks = callbacks_of(WEBKIT_WEB_VIEW(data));
    if (!callbacks || !callbacks->on_close_request) return FALSE;
    // The callback answers whether to close, while GTK takes TRUE as keeping the window open,
    // hence the inversion. Without a callback the window closes.
    return callbacks->on_close_request() ? FALSE : TRUE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
    auto* callbacks = callbacks_of(WEBKIT_WEB_VIEW(data));
    if (callbacks && callbacks->on_destroyed) {
        // Moved out and cleared before it runs, so it is called at most once, even if destroy
        // reaches here again.
        auto notify = std::move(callbacks->on_destroyed);
        callbacks->on_destroyed = nullptr;
        notify();
    }
}

std::string app_folder(const char* base, const std::string& app_id) {
    // Joins the base folder with the application id; the GLib string is copied into the returned
    // std::string and then freed.
    GCharPtr path(g_build_filename(base, app_id.c_str(), nullptr));
    return path.get();
}

}  // namespace

void conceal_window(GtkWindow* window) {
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) return;
    // The maximized state is stored on the window before hiding; an already hidden window keeps
    // what was stored the last time.
    g_object_set_data(G_OBJECT(window), kMaximizedKey, GINT_TO_POINTER(gtk_window_is_maximized(window)));
    gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
}

void reveal_window(GtkWindow* window) {
    if (gtk_widget_get_visible(GTK_WIDGET(window))) return;
    // Maximized before it is shown, so it comes back maximized if it was when it was hidden.
    if (g_object_get_data(G_OBJECT(window), kMaximizedKey)) gtk_window_maximize(window);
    gtk_widget_set_visible(GTK_WIDGET(window), TRUE);
}

WebKitNetworkSession* create_network_session(const std::string& app_id) {
    auto data = app_folder(g_get_user_data_dir(), app_id);
    auto cache = app_folder(g_get_user_cache_dir(), app_id);
    // Data and cache live in per-application folders under the user's data and cache folders.
    auto* session = webkit_network_session_new(data.c_str(), cache.c_str());
    // Every download of this session, from any window, goes through on_download_started.
    g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), nullptr);
    return session;
}

result::Result<WebWindow, std::string> create_web_window(GtkApplication* app,
                                                         WebKitNetworkSession* session,
                                                         WebWindowSpec spec) {
    auto manager = adopt(webkit_user_content_manager_new());
    for (const auto& source : spec.page_scripts) add_page_script(manager.get(), source);

    auto settings = adopt(webkit_settings_new());
    // An empty user agent leaves WebKit's own.
    if (!spec.user_agent.empty()) webkit_settings_set_user_agent(settings.get(), spec.user_agent.c_str());
    // No window ever opens here: every request for one goes to the
    // new-window callback, which hands it on. WebKit's pop-up blocker would
    // drop the requests that come without a click (after a fetch, from a
    // timer, on load) before that callback could see them.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                              "user-content-manager", manager.get(), "settings",
                                              settings.get(), nullptr));
    if (!view) return result::err(std::string("WebKit could not create a web view"));
    // A bridge relay is installed only when the spec carries one.
    if (spec.relay) install_bridge_relay(view, std::move(spec.relay));

    auto* callbacks = new Callbacks{std::move(spec.on_download), std::move(spec.on_new_window),
                                    std::move(spec.on_close_request), std::move(spec.on_destroyed)};
    // Attached before the handlers are connected and before the first load starts, so every
    // handler can find the callbacks.
    g_object_set_data_full(G_OBJECT(view), kCallbacksKey, callbacks,
                           [](gpointer p) { delete static_cast<Callbacks*>(p); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);

    auto* window = GTK_WINDOW(gtk_application_window_new(app));
    if (!window) return result::err(std::string("GTK could not create a window"));
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, spec.width, spec.height);
    gtk_widget_set_size_request(GTK_WIDGET(window), spec.min_width, spec.min_height);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
    gtk_window_set_child(window, GTK_WIDGET(view));
    // The view is passed as data, since the callbacks hang off the view rather than the window.
    g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), view);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), view);

    // Maximized before it is presented, so the window first appears already maximized.
    if (spec.maximized) gtk_window_maximize(window);
    webkit_web_view_load_uri(view, spec.url.c_str());
    gtk_window_present(window);
    return WebWindow{window, view};
}

}  // namespace shell::gtk
