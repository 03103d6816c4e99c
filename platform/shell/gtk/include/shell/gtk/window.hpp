// The application's web-view windows: handles, events, and the builder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "shell/app_handle.hpp"
#include "shell/error.hpp"
#include "shell/webview_address.hpp"

namespace shell {

namespace gtk {
struct ShellRuntime;
}

// A window by its label. Copies are cheap; operations on a window that is
// gone fail with an error.
class Window {
public:
    const std::string& label() const { return label_; }
    AppHandle app_handle() const { return app_; }

    Status show() const;
    Status hide() const;
    Status set_focus() const;

private:
    friend struct gtk::ShellRuntime;
    Window(AppHandle app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
    AppHandle app_;
    std::string label_;
};

class WindowEvent {
public:
    enum class Kind { CloseRequested, Destroyed };

    explicit WindowEvent(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }

    // For CloseRequested: keep the window open.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

private:
    Kind kind_;
    bool close_prevented_ = false;
};

// The web view of a window, as its handlers see it.
class Webview final : public WebViewAddress {
public:
    const std::string& label() const { return label_; }
    AppHandle app_handle() const { return app_; }
    // The address of the top page.
    result::Result<std::string, std::string> current_address() const override;

private:
    friend struct gtk::ShellRuntime;
    Webview(AppHandle app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
    AppHandle app_;
    std::string label_;
};

// The web view asks where to store a download; `destination` starts as
// the path the web view proposes and may be changed. `id` tells apart
// downloads that share an address; the end of the download carries it too.
struct DownloadRequested {
    std::uint64_t id;
    std::string url;
    std::filesystem::path& destination;
};

// A download has ended (once per download; a failure is success == false).
struct DownloadFinished {
    std::uint64_t id;
    std::string url;
    std::optional<std::filesystem::path> path;
    bool success;
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;
// True lets the download go on, false cancels it.
using DownloadHandler = std::function<bool(const Webview&, const DownloadEvent&)>;

enum class NewWindowResponse {
    // No window opens; the page stays where it is. The only answer this
    // backend supports: it never opens windows on a page's behalf.
    Deny,
};
using NewWindowHandler = std::function<NewWindowResponse(const std::string& url)>;

class WebviewWindowBuilder {
public:
    // `url` is an external address the web view loads directly.
    WebviewWindowBuilder(AppHandle app, std::string label, std::string url);

    WebviewWindowBuilder& title(std::string title);
    WebviewWindowBuilder& inner_size(int width, int height);
    WebviewWindowBuilder& min_inner_size(int width, int height);
    WebviewWindowBuilder& maximized(bool maximized);
    WebviewWindowBuilder& user_agent(std::string user_agent);
    // GTK's web view handles drags and drops itself; the shell adds no
    // handler of its own, so there is nothing to switch off beyond noting it.
    WebviewWindowBuilder& disable_drag_drop_handler();
    WebviewWindowBuilder& on_download(DownloadHandler handler);
    WebviewWindowBuilder& on_new_window(NewWindowHandler handler);

    // Fails when a window with the label exists or GTK/WebKit cannot
    // create one. Must run on the main thread.
    Result<Window> build();

private:
    AppHandle app_;
    std::string label_;
    std::string url_;
    std::string title_;
    int width_ = 800, height_ = 600, min_width_ = 0, min_height_ = 0;
    bool maximized_ = false;
    std::string user_agent_;
    DownloadHandler on_download_;
    NewWindowHandler on_new_window_;
};

}  // namespace shell
