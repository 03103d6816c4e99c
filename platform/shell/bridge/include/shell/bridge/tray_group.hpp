// The tray group: tray icons that a page makes on the desktop's
// status-notifier host (see tray_icon.hpp), named to the page by a number.
// A page reaches only the icons of its own web view; its icons go when its
// document goes (reload, navigation, the web view closed) and when the
// program quits. Their events reach that web view's page as the shell
// event "quelm://tray".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/command_group.hpp"
#include "shell/bridge/event_hub.hpp"
#include "shell/bridge/tray_icon.hpp"

namespace shell {

struct TraySetup {
    // Icon files may be written only inside these folders.
    std::vector<std::filesystem::path> icon_roots;
    // The bus the icons go on; empty for the session bus.
    std::string bus_address;
};

class TrayGroup final : public CommandGroup {
public:
    TrayGroup(EventHub& events, TraySetup setup) : events_(events), setup_(std::move(setup)) {}
    bool handle(std::string_view command, const PageCall& call) override;

    // Removes the icons of that web view's page.
    void forget_webview(std::string_view webview_label);
    // Removes every icon.
    void clear() { icons_.clear(); }
    std::size_t icon_count() const { return icons_.size(); }

private:
    struct Entry {
        std::string webview;
        std::unique_ptr<TrayIcon> icon;
    };

    bool create(const PageCall& call);
    Entry* find(const PageCall& call, std::uint64_t rid);
    Entry* find_by_id(const PageCall& call, const std::string& id);
    bool change(std::string_view command, const PageCall& call);
    void send(std::uint64_t rid, nlohmann::json event);

    EventHub& events_;
    TraySetup setup_;
    std::map<std::uint64_t, Entry> icons_;
    std::uint64_t next_rid_ = 1;
};

}  // namespace shell
