// Who listens to which event in which web view, and the delivery of
// emitted events to them. Page listeners (event group) and application
// listeners (app group) live in separate channels with one id counter, so
// an id never names two listeners, not even across page loads. Each
// listener holds its name and an entry's worth against its document's
// budget until it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "result/result.hpp"
#include "shell/bridge/backend.hpp"
#include "shell/bridge/page_budget.hpp"

namespace shell {

enum class Channel { page, app };

// An event name is a word a page writes into its code ("quelm://tray",
// "menu", "order-saved"); 256 bytes is far beyond any such word, and every
// event delivered repeats its name.
inline constexpr std::size_t kMaxEventNameBytes = 256;
// Each emit compares every listener's name on the main thread; a page
// follows a few dozen events, and 1024 listeners of each web view keep an
// emit to a walk of a few thousand entries at most.
inline constexpr std::size_t kMaxListenersPerWebview = 1024;
// What a listener costs beside its name: its entry, the web view's and
// window's labels and its place in the list.
inline constexpr std::size_t kListenerOverheadBytes = 128;

class EventHub {
public:
    EventHub(std::shared_ptr<EventSink> sink, PageBudgets budgets)
        : sink_(std::move(sink)), budgets_(std::move(budgets)) {}

    // The new listener's id; fails with an English text, without the
    // "Command <key>: " in front, for a name past kMaxEventNameBytes, a web
    // view that has kMaxListenersPerWebview, or a page past its budget.
    result::Result<std::uint64_t, std::string> listen(Channel channel, std::string event, std::string webview_label,
                                                      std::string window_label);
    // False when no such listener of that web view exists.
    bool unlisten(Channel channel, std::string_view event, std::uint64_t id, std::string_view webview_label);
    // Drops every listener of a web view (its page went away).
    void forget_webview(std::string_view webview_label);

    // Sends `payload` to every listener of `event` on `channel`; with a
    // target, only to those whose web view or window has that label.
    // Returns the number of messages handed to the sink.
    std::size_t emit(Channel channel, std::string_view event, const nlohmann::json& payload,
                     std::optional<std::string_view> target = std::nullopt);

    std::size_t listener_count() const;

private:
    struct Listener {
        Channel channel;
        std::string event;
        std::string webview;
        std::string window;
        std::uint64_t id;
        BudgetHold hold;
    };

    std::shared_ptr<EventSink> sink_;
    PageBudgets budgets_;
    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::uint64_t next_id_ = 1;
};

}  // namespace shell
