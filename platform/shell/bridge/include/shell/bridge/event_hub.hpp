// Who listens to which event in which web view, and the delivery of
// emitted events to them. Page listeners (event group) and application
// listeners (app group) live in separate channels with one id counter, so
// an id never names two listeners, not even across page loads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/backend.hpp"

namespace shell {

enum class Channel { page, app };

class EventHub {
public:
    explicit EventHub(std::shared_ptr<EventSink> sink) : sink_(std::move(sink)) {}

    std::uint64_t listen(Channel channel, std::string event, std::string webview_label,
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
    };

    std::shared_ptr<EventSink> sink_;
    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::uint64_t next_id_ = 1;
};

}  // namespace shell
