#include "shell/bridge/bridge.hpp"

#include <exception>
#include <utility>

#include "payload_footprint.hpp"
#include "shell/bridge/event_group.hpp"
#include "shell/bridge/path_group.hpp"
#include "shell/bridge/request.hpp"
#include "shell/bridge/resources_group.hpp"
#include "shell/bridge/webview_group.hpp"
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

Bridge::Bridge(BridgeSetup setup, ScreenSetup screens)
    : app_(std::move(setup.app)),
      access_(std::move(setup.access)),
      frontend_(std::move(setup.frontend)),
      commands_(std::move(setup.commands)),
      budgets_(setup.resource_limits.bytes_per_webview),
      events_(std::move(setup.events), budgets_),
      resources_(setup.resource_limits, budgets_) {
    groups_.emplace("app", std::make_unique<AppGroup>(std::move(setup.app_info), events_));
    groups_.emplace("event", std::make_unique<EventGroup>(events_));
    groups_.emplace("path", std::make_unique<PathGroup>());
    groups_.emplace("window", std::make_unique<WindowGroup>(std::move(setup.windows), std::move(screens.screens),
                                                            std::move(screens.window_controls)));
    groups_.emplace("webview", std::make_unique<WebviewGroup>(std::move(screens.webviews)));
    auto images = std::make_unique<ImageGroup>(resources_, std::move(setup.images), setup.decode_limits);
    images_ = images.get();
    groups_.emplace("image", std::move(images));
    auto menus = std::make_unique<MenuGroup>(resources_, std::move(setup.menus));
    menus_ = menus.get();
    groups_.emplace("menu", std::move(menus));
    groups_.emplace("resources", std::make_unique<ResourcesGroup>(resources_));
    if (setup.tray) {
        auto tray = std::make_unique<TrayGroup>(resources_, events_, std::move(*setup.tray));
        tray_ = tray.get();
        groups_.emplace("tray", std::move(tray));
    } else {
        groups_.emplace("tray", std::make_unique<UnavailableGroup>());
    }
}

void Bridge::receive(std::string_view request_json, Caller caller, ReplySink reply) {
    DocumentBudget reply_budget{budgets_, caller.webview_label, budgets_.current_page(caller.webview_label)};
    // Admission needs only the command name and the caller: a refused call
    // is answered before its payload is parsed.
    auto head = read_request_head(request_json);
    if (!head) {
        Answer(std::move(head.error().call_id), "", std::move(reply), std::move(reply_budget))
            .reject(head.error().message);
        return;
    }
    const std::string& command = head.value().command;
    const std::uint64_t page = reply_budget.page;
    Answer answer(head.value().call_id, command, std::move(reply), std::move(reply_budget));
    if (!caller.address) caller.address = std::make_shared<UnknownAddress>();
    auto entries = admit(command, caller);
    if (!entries) {
        answer.reject(not_allowed_message(command));
        return;
    }
    const auto refuse = [&](const std::string& why) { answer.reject("Command " + command + ": " + why + "."); };
    // Held before parsing, so that a page past its budget costs no parse:
    // the request's size, which texts and pictures, the arguments that make
    // a request large, take no more than once parsed.
    auto hold = budgets_.hold_for_page(caller.webview_label, page, request_json.size());
    if (!hold) return refuse(hold.error());

    auto request = parse_request(request_json);
    if (!request) {
        answer.reject(request.error().message);
        return;
    }
    Request& r = request.value();
    if (r.call_id != head.value().call_id || r.command != command) {
        answer.reject(std::string("Malformed bridge request: the call id or the command name is given twice"));
        return;
    }
    // Many small values take more parsed than as text: the hold grows to
    // what the parse made.
    if (const std::size_t parsed = detail::payload_footprint(r.payload); parsed > hold.value().bytes()) {
        hold.value().release();
        hold = budgets_.hold_for_page(caller.webview_label, page, parsed);
        if (!hold) return refuse(hold.error());
    }
    dispatch(PageCall(std::move(r.command), std::move(r.payload), std::move(caller), std::move(answer), app_,
                      std::move(*entries), std::move(hold.value())));
}

std::optional<std::vector<const AllowedEntry*>> Bridge::admit(std::string_view command, const Caller& caller) const {
    // The top-level page as the web view reports it now, which is also the
    // address a command such as chatapps_eintragen works with. While a load
    // is under way that address is already the new one; the top-level
    // document's own origin, where known, is still the old page's, and must
    // pass as well.
    auto page_address = caller.address->current_address();
    CallOrigin page = page_address ? CallOrigin::classify(page_address.value(), frontend_) : CallOrigin{};
    CallOrigin document = CallOrigin::classify(caller.origin, frontend_);
    if (caller.top_origin &&
        !access_.admit_call(command, caller.window_label, caller.webview_label, document,
                            CallOrigin::classify(*caller.top_origin, frontend_)))
        return std::nullopt;
    return access_.admit_call(command, caller.window_label, caller.webview_label, document, page);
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

void Bridge::forget_webview(std::string_view webview_label) {
    events_.forget_webview(webview_label);
    // Freed first: a page's call to show a menu of the old document, still
    // under way, then finds nothing to show.
    resources_.free_webview(webview_label);
    images_->forget_webview(webview_label);
    menus_->forget_webview(app_, webview_label);
}

bool Bridge::menu_item_clicked(std::string_view item_id) { return deliver_menu_click(resources_, events_, item_id); }

void Bridge::shut_down() {
    if (tray_) tray_->clear();
}

}  // namespace shell
