#include "shell/bridge/bridge.hpp"

#include <exception>
#include <utility>

#include "shell/bridge/event_group.hpp"
#include "shell/bridge/path_group.hpp"
#include "shell/bridge/request.hpp"
#include "shell/bridge/window_group.hpp"

namespace shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Stands in when the backend gave a caller without an address.
class UnknownAddress final : public WebViewAddress {
public:
    result::Result<std::string, std::string> current_address() const override {
        return result::err(std::string("the web view reports no address"));
    }
};

}  // namespace

Bridge::Bridge(BridgeSetup setup)
    : app_(std::move(setup.app)),
      access_(std::move(setup.access)),
      frontend_(std::move(setup.frontend)),
      commands_(std::move(setup.commands)),
      events_(std::move(setup.events)) {
    groups_.emplace("app", std::make_unique<AppGroup>(std::move(setup.app_info), events_));
    groups_.emplace("event", std::make_unique<EventGroup>(events_));
    groups_.emplace("path", std::make_unique<PathGroup>());
    groups_.emplace("window", std::make_unique<WindowGroup>(std::move(setup.windows)));
    for (const char* group : {"image", "menu", "resources", "tray", "webview"})
        groups_.emplace(group, std::make_unique<UnavailableGroup>());
}

void Bridge::receive(std::string_view request_json, Caller caller, ReplySink reply) {
    auto request = parse_request(request_json);
    if (!request) {
        Answer(std::move(request.error().call_id), "", std::move(reply)).reject(request.error().message);
        return;
    }
    Request& r = request.value();
    Answer answer(r.call_id, r.command, std::move(reply));
    if (!caller.address) caller.address = std::make_shared<UnknownAddress>();

    CallOrigin origin = CallOrigin::classify(caller.origin, frontend_);
    auto admitted = access_.admit(r.command, caller.window_label, caller.webview_label, origin);
    if (!admitted) {
        answer.reject(not_allowed_message(r.command));
        return;
    }
    dispatch(PageCall(std::move(r.command), std::move(r.payload), std::move(caller), std::move(answer), app_,
                      std::move(*admitted)));
}

void Bridge::dispatch(PageCall call) {
    // Keeps the answer slot open after a handler released the call unanswered,
    // so that "not found" can still be said.
    const Answer answer = call.answer();
    const std::string key = call.command();
    try {
        bool handled = false;
        if (key.starts_with(kPluginPrefix)) {
            std::string_view rest = std::string_view(key).substr(kPluginPrefix.size());
            auto bar = rest.find('|');
            if (bar != std::string_view::npos) {
                auto group = groups_.find(rest.substr(0, bar));
                if (group != groups_.end()) handled = group->second->handle(rest.substr(bar + 1), call);
            }
        } else if (commands_) {
            handled = commands_(std::move(call));
        }
        if (!handled) answer.reject(not_found_message(key));
    } catch (const std::exception& e) {
        answer.reject("Command " + key + " failed: " + e.what());
    }
}

std::size_t Bridge::emit(std::string_view event, const nlohmann::json& payload,
                         std::optional<std::string_view> target) {
    return events_.emit(Channel::page, event, payload, target);
}

std::size_t Bridge::emit_app_event(std::string_view event, const nlohmann::json& payload) {
    return events_.emit(Channel::app, event, payload);
}

void Bridge::forget_webview(std::string_view webview_label) { events_.forget_webview(webview_label); }

}  // namespace shell
