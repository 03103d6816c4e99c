// The command bridge: takes the page's request texts, checks each call
// against the access list and hands admitted calls to the program's
// command handler or to the shell's command groups.
//
// Request (JSON text):  {"id": <number or string>, "cmd": "<command key>",
//                        "payload": <JSON value>}  or, for raw bytes,
//                       {"id": ..., "cmd": ..., "bytes": "<base64>"}
// Reply (JSON text):    {"id": <the same id>, "ok": true, "value": <JSON>}
//                       {"id": <the same id>, "ok": false, "error": <JSON>}
// Every request is answered exactly once, in at most kMaxReplySize bytes
// (answer.hpp); a request whose id cannot be read, or cannot be carried
// back within that, is answered with the id null.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app_handle.hpp"
#include "shell/bridge/access_list.hpp"
#include "shell/bridge/app_group.hpp"
#include "shell/bridge/backend.hpp"
#include "shell/bridge/command_group.hpp"
#include "shell/bridge/event_hub.hpp"
#include "shell/bridge/image_group.hpp"
#include "shell/bridge/menu_group.hpp"
#include "shell/bridge/page_call.hpp"
#include "shell/bridge/resource_table.hpp"
#include "shell/bridge/screen_backend.hpp"
#include "shell/bridge/webview_backend.hpp"
#include "shell/bridge/tray_group.hpp"
#include "url/url.hpp"

namespace shell {

// The program's command handler: takes over one admitted call of a command
// outside "plugin:" and answers it, or returns false without answering when
// it does not know the command.
using CommandHandler = std::function<bool(PageCall call)>;

struct BridgeSetup {
    AppHandle app;
    AccessList access;
    url::Url frontend;  // pages with its scheme, host and port are local
    AppInfo app_info;
    CommandHandler commands;
    std::shared_ptr<const WindowQueries> windows;  // none: window queries unavailable
    std::shared_ptr<EventSink> events;             // none: events reach no page
    // Set after the rest, where a backend has them.
    std::shared_ptr<const ImageDecoder> images = nullptr;  // none: encoded pictures unavailable
    DecodeLimits decode_limits = {};
    std::shared_ptr<MenuPresenter> menus = nullptr;        // none: menus are shown nowhere
    ResourceLimits resource_limits = {};
    std::optional<TraySetup> tray = std::nullopt;  // none: tray icons unavailable
};

// The backends of the monitors, the pointer, the maximize toggle and the
// web views; the commands of a missing one are "not available here".
struct ScreenSetup {
    std::shared_ptr<const ScreenQueries> screens;
    std::shared_ptr<WindowControls> window_controls;
    std::shared_ptr<WebViewControls> webviews;
};

class Bridge {
public:
    explicit Bridge(BridgeSetup setup, ScreenSetup screens = {});
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Handles one request text from the page of `caller`. `reply` is called
    // exactly once, perhaps later and from another thread.
    void receive(std::string_view request_json, Caller caller, ReplySink reply);

    // Shell-side events: to every page listener of `event` (or to those of
    // the web view or window labelled `target`); to application listeners.
    std::size_t emit(std::string_view event, const nlohmann::json& payload,
                     std::optional<std::string_view> target = std::nullopt);
    std::size_t emit_app_event(std::string_view event, const nlohmann::json& payload);
    // The web view's page went away (it closed, reloaded or navigated):
    // its listeners and the resources it made go with it, and a menu it
    // put in the menu bar's place gives way to the application's own.
    void forget_webview(std::string_view webview_label);
    // A menu item was clicked: true when a page made it, which then hears
    // of it; the program's own items are left to the program.
    bool menu_item_clicked(std::string_view item_id);
    // The program quits: every tray icon leaves the desktop.
    void shut_down();

    const AccessList& access() const { return access_; }
    const ResourceTable& resources() const { return resources_; }

private:
    std::optional<std::vector<const AllowedEntry*>> admit(std::string_view command, const Caller& caller) const;
    void dispatch(PageCall call);

    AppHandle app_;
    AccessList access_;
    url::Url frontend_;
    CommandHandler commands_;
    PageBudgets budgets_;  // shared by the listeners and the resources
    EventHub events_;
    ResourceTable resources_;
    std::map<std::string, std::unique_ptr<CommandGroup>, std::less<>> groups_;
    ImageGroup* images_ = nullptr;  // one of groups_
    MenuGroup* menus_ = nullptr;    // one of groups_
    TrayGroup* tray_ = nullptr;     // one of groups_, if tray icons are available
};

}  // namespace shell
