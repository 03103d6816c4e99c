/*
 * Implements the shell's window, webview and window-builder handles on GTK. A handle holds only
 * the app and a label, so every operation looks the label up in the runtime's window map on the
 * main thread through with_window; a window that has gone meanwhile yields an error, not a stale
 * pointer. build() turns the builder's options into a WebWindowSpec, wires the bridge relay,
 * download, new-window, close and destroy callbacks to the runtime, creates the window and records
 * it under its label. Destruction removes the label from the map and makes the bridge forget the
 * webview, and so does every committed page load.
 */
#include "shell/gtk/window.hpp"

#include "shell/bridge/answer.hpp"
#include "shell/channel/frames.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell_runtime.hpp"

namespace shell {
namespace {

// The bridge's answers go to the page as frames of the relay's wire.
static_assert(kMaxReplySize <= channel::kMaxFrameField, "every bridge answer must fit one frame");

// Runs `body` with the open window of `label` on the main thread.
template <class T, class Body>
Result<T> with_window(const AppHandle& app, const std::string& label, Body body) {
    // Checked on the calling thread, before any work is handed to the main thread.
    auto* runtime = gtk::runtime_of(app);
    if (!runtime) return fail("the application has no window system");
    // The task captures this by reference and sets it on both of its paths; it is read only after
    // run_sync reports success, so the code relies on the task having run by the time run_sync
    // returns.
    std::optional<Result<T>> outcome;
    auto ran = app.main_thread().run_sync([&] {
        auto* open = runtime->find(label);
        if (!open) {
            outcome = fail("there is no window \"" + label + "\"");
            return;
        }
        outcome = body(*open);
    });
    // When the main thread could not run the task, its error is returned and outcome is never
    // read.
    if (!ran) return result::err(ran.error());
    return std::move(*outcome);
}

// A committed load has replaced the view's document: the listeners and
// resources of the old one go, so that nothing outlives its page.
struct PageLink {
    // Owned by the signal connection that forget_pages_on_commit makes, which deletes it in its
    // destroy notify.
    gtk::ShellRuntime* runtime;
    // A copy, so the link does not depend on the builder that created the window.
    std::string label;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* link = static_cast<PageLink*>(data);
    // Only the commit matters: from then on the old document is gone. The bridge may be absent, in
    // which case there is nothing to forget.
    if (event == WEBKIT_LOAD_COMMITTED && link->runtime->bridge) link->runtime->bridge->forget_webview(link->label);
}

void forget_pages_on_commit(WebKitWebView* view, gtk::ShellRuntime* runtime, const std::string& label) {
    // One heap link per connection; GLib calls the destroy notify when the handler is disconnected
    // or the view is finalized, which frees it.
    g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new PageLink{runtime, label},
                          [](gpointer data, GClosure*) { delete static_cast<PageLink*>(data); },
                          GConnectFlags{});
}

}  // namespace

Status Window::show() const {
    return with_window<result::Unit>(app_, label_, [](gtk::OpenWindow& open) -> Status {
        gtk::reveal_window(open.window);
        return result::ok_unit;
    });
}

Status Window::hide() const {
    auto* runtime = gtk::runtime_of(app_);
    // runtime is read here for the lambda; if it is null, with_window fails before the lambda
    // runs, since it reads the same runtime_of(app_).
    return with_window<result::Unit>(app_, label_, [runtime](gtk::OpenWindow& open) -> Status {
        runtime->conceal(open.window);
        return result::ok_unit;
    });
}

Status Window::set_focus() const {
    return with_window<result::Unit>(app_, label_, [](gtk::OpenWindow& open) -> Status {
        gtk_window_present(open.window);
        return result::ok_unit;
    });
}

result::Result<std::string, std::string> Webview::current_address() const {
    auto address = with_window<std::string>(app_, label_, [](gtk::OpenWindow& open) -> Result<std::string> {
        const char* uri = webkit_web_view_get_uri(open.view);
        // Null while the view has no URI, for example before its first load.
        if (!uri) return fail("the web view shows no page");
        return std::string(uri);
    });
    // The caller gets only the error's message text.
    if (!address) return result::err(address.error().message);
    return std::move(*address);
}

WebviewWindowBuilder::WebviewWindowBuilder(AppHandle app, std::string label, std::string url)
    : app_(std::move(app)), label_(std::move(label)), url_(std::move(url)) {}

WebviewWindowBuilder& WebviewWindowBuilder::title(std::string title) {
    title_ = std::move(title);
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::inner_size(int width, int height) {
    width_ = width;
    height_ = height;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::min_inner_size(int width, int height) {
    min_width_ = width;
    min_height_ = height;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::maximized(bool maximized) {
    maximized_ = maximized;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::user_agent(std::string user_agent) {
    user_agent_ = std::move(user_agent);
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::disable_drag_drop_handler() { return *this; }
WebviewWindowBuilder& WebviewWindowBuilder::on_download(DownloadHandler handler) {
    on_download_ = std::move(handler);
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_new_window(NewWindowHandler handler) {
    on_new_window_ = std::move(handler);
    return *this;
}

// Three preconditions are checked in order, and each fails before any GTK object exists: a window
// system, the main thread, and a label no open window already uses.
Result<Window> WebviewWindowBuilder::build() {
    auto* runtime = gtk::runtime_of(app_);
    if (!runtime) return fail("the application has no window system");
    if (!app_.main_thread().is_current()) return fail("windows are built on the main thread");
    if (runtime->find(label_)) return fail("a window with the label \"" + label_ + "\" already exists");

    gtk::WebWindowSpec spec;
    spec.url = url_;
    spec.title = title_;
    spec.user_agent = user_agent_;
    spec.width = width_;
    spec.height = height_;
    spec.min_width = min_width_;
    spec.min_height = min_height_;
    spec.maximized = maximized_;
    spec.page_scripts = runtime->page_scripts;
    // Every callback below captures its own copy of the label, since they run long after this
    // builder may be gone.
    const std::string label = label_;
    if (runtime->bridge) {
        // Each page request gets a Caller that names this window as both window and webview,
        // carries the request's origin and top origin, and holds a fresh Webview handle.
        spec.relay = [runtime, label](gtk::RelayedRequest request, gtk::RelayReply reply) {
            Caller caller{label, label, std::move(request.origin),
                          std::make_shared<Webview>(runtime->webview_handle(label)),
                          std::move(request.top_origin)};
            runtime->bridge->receive(request.request_json, std::move(caller), [reply = std::move(reply)](Reply r) {
                // The reply's budget hold is moved into a shared_ptr, so it lives as long as the
                // relay's reply keeps that pointer.
                reply(std::move(r.text), std::make_shared<BudgetHold>(std::move(r.hold)));
            });
        };
    }
    if (on_download_) {
        spec.on_download = [runtime, label, handler = on_download_](gtk::DownloadEvent& event) {
            Webview view = runtime->webview_handle(label);
            if (auto* requested = std::get_if<gtk::DownloadRequested>(&event)) {
                return handler(view, DownloadRequested{requested->id, requested->url, requested->destination});
            }
            // Anything that is not a DownloadRequested is taken as DownloadFinished; std::get
            // throws if the variant holds some third kind.
            auto& finished = std::get<gtk::DownloadFinished>(event);
            return handler(view, DownloadFinished{finished.id, finished.url, finished.path, finished.success});
        };
    }
    if (on_new_window_) {
        // The handler's result is discarded.
        spec.on_new_window = [handler = on_new_window_](const std::string& url) { (void)handler(url); };
    }
    spec.on_close_request = [runtime, label] {
        WindowEvent event(WindowEvent::Kind::CloseRequested);
        runtime->emit_window_event(label, event);
        // True lets the close go ahead: it does so unless a listener of CloseRequested prevented
        // it.
        return !event.close_prevented();
    };
    spec.on_destroyed = [runtime, label] {
        // The label leaves the map first, so lookups made by the bridge or by listeners of
        // Destroyed no longer find the window.
        runtime->windows.erase(label);
        if (runtime->bridge) runtime->bridge->forget_webview(label);
        WindowEvent event(WindowEvent::Kind::Destroyed);
        runtime->emit_window_event(label, event);
    };

    auto created = gtk::create_web_window(runtime->gtk_app, runtime->network_session(), std::move(spec));
    // A failed creation leaves the window map untouched.
    if (!created) return fail(created.error());
    forget_pages_on_commit(created->view, runtime, label_);
    // Recorded only once creation succeeded; from here on with_window and the bridge find the
    // window under its label.
    runtime->windows[label_] = gtk::OpenWindow{created->window, created->view};
    return runtime->window_handle(label_);
}

}  // namespace shell
