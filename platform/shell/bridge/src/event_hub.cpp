/*
 * Keeps the listeners of all web views in one list under mutex_, each carrying a budget hold
 * charged to its web view, and delivers emitted events through sink_. listen enforces a name
 * length, a per-web-view listener count and the budget. unlisten and forget_webview remove
 * listeners. emit collects matching listeners per web view and hands the sink one message for each
 * view.
 */
#include "shell/bridge/event_hub.hpp"

#include <algorithm>
#include <utility>

#include "shell/bridge/answer.hpp"

namespace shell {

result::Result<std::uint64_t, std::string> EventHub::listen(Channel channel, std::string event,
                                                            std::string webview_label, std::string window_label) {
    // Checked before taking the lock, since it needs no shared state.
    if (event.size() > kMaxEventNameBytes)
        return result::err("the event name has " + std::to_string(event.size()) + " bytes; at most " +
                           std::to_string(kMaxEventNameBytes) + " are allowed");
    std::lock_guard lock(mutex_);
    // The cap counts only this web view's listeners, on both channels together.
    const auto held = std::count_if(listeners_.begin(), listeners_.end(),
                                    [&](const Listener& l) { return l.webview == webview_label; });
    if (static_cast<std::size_t>(held) >= kMaxListenersPerWebview)
        return result::err("a page may have at most " + std::to_string(kMaxListenersPerWebview) +
                           " listeners; stop some first");
    // The hold covers the name plus a fixed overhead and is kept inside the Listener for as long
    // as that listener exists.
    auto hold = budgets_.hold(webview_label, event.size() + kListenerOverheadBytes);
    if (!hold) return result::err(std::move(hold.error()));
    // Ids come from one counter shared by every channel and web view.
    std::uint64_t id = next_id_++;
    listeners_.push_back({channel, std::move(event), std::move(webview_label), std::move(window_label), id,
                          std::move(hold.value())});
    return id;
}

bool EventHub::unlisten(Channel channel, std::string_view event, std::uint64_t id, std::string_view webview_label) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
        return l.channel == channel && l.id == id && l.event == event && l.webview == webview_label;
    });
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

void EventHub::forget_webview(std::string_view webview_label) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview_label; });
}

std::size_t EventHub::emit(Channel channel, std::string_view event, const nlohmann::json& payload,
                           std::optional<std::string_view> target) {
    // One message per web view, in the order its first listener came.
    std::vector<std::pair<std::string, EventMessage>> views;
    std::size_t listeners = 0;
    {
        std::lock_guard lock(mutex_);
        for (const Listener& l : listeners_) {
            if (l.channel != channel || l.event != event) continue;
            if (target && l.webview != *target && l.window != *target) continue;
            // For example, listeners A and C in view1 and B in view2 on the same event give two
            // messages: view1 with the ids of A and C, view2 with the id of B.
            auto view = std::find_if(views.begin(), views.end(), [&](const auto& v) { return v.first == l.webview; });
            if (view == views.end()) view = views.insert(views.end(), {l.webview, EventMessage{l.event, {}, {}}});
            view->second.listener_ids.push_back(l.id);
            ++listeners;
        }
    }
    // With no sink, nothing is delivered and 0 is returned even if listeners matched. Otherwise
    // the count is of listeners, not of web views.
    if (!sink_ || views.empty()) return 0;
    // Serialised once, outside the lock, for every listener of every view.
    auto payload_json = std::make_shared<const std::string>(compact_json(payload));
    // The sink is called outside the lock: a page may react at once.
    for (auto& [webview, message] : views) {
        message.payload_json = payload_json;
        sink_->deliver(webview, std::move(message));
    }
    return listeners;
}

std::size_t EventHub::listener_count() const {
    std::lock_guard lock(mutex_);
    return listeners_.size();
}

}  // namespace shell
