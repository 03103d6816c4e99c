/*
 * Answers three kinds of page command from the webviews_ backend: the list of all web views with
 * their windows, the caller's devtools toggle, and the size or position of one web view. Any other
 * command returns false so other groups can take it.
 */
#include "shell/bridge/webview_group.hpp"

#include <string>

#include "answering.hpp"
#include "screen_json.hpp"
#include "shell/bridge/arguments.hpp"

namespace shell {

using detail::command_error;
using detail::reject_with;
using detail::resolve_with;
using nlohmann::json;

bool WebviewGroup::handle(std::string_view command, const PageCall& call) {
    const bool listing = command == "get_all_webviews";
    const bool about_one = command == "webview_position" || command == "webview_size";
    const bool devtools = command == "internal_toggle_devtools";
    if (!listing && !about_one && !devtools) return false;
    // With no backend, each of the three is rejected as not available.
    if (!webviews_) return reject_with(call, not_available_message(call.command()));

    if (listing) {
        json list = json::array();
        for (const auto& view : webviews_->webviews())
            list.push_back({{"label", view.label}, {"window_label", view.window_label}});
        return resolve_with(call, list);
    }
    if (devtools) {
        // Only ever the caller's own inspector: a page opens no tools on another's.
        auto open = webviews_->toggle_devtools(call.caller().webview_label);
        if (!open) return reject_with(call, command_error(call, open.error()));
        return resolve_with(call, open.value());
    }
    auto label = optional_argument<std::string>(call, "label");
    if (!label) return reject_with(call, label.error());
    // No label means the calling web view itself.
    const std::string wanted = label.value().value_or(call.caller().webview_label);
    auto view = webviews_->webview(wanted);
    if (!view) return reject_with(call, command_error(call, "there is no web view \"" + wanted + "\"."));
    // Both answers use the shared JSON forms from screen_json.hpp.
    return resolve_with(call, command == "webview_size" ? detail::size_json(view->size)
                                                        : detail::position_json(view->position));
}

}  // namespace shell
