// The tray group: tray icons that a page makes on the desktop's
// status-notifier host (see tray_icon.hpp), kept in the resource table.
// A page reaches only the icons of its own web view; its icons go with the
// rest of its resources (reload, navigation, the web view closed, closed
// by number) and when the program quits. Their events reach that web
// view's page as the shell event "quelm://tray".
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/command_group.hpp"
#include "shell/bridge/event_hub.hpp"
#include "shell/bridge/resource_table.hpp"
#include "shell/bridge/tray_icon.hpp"
#include "shell/menu.hpp"

namespace shell {

inline constexpr std::string_view kTrayEvent = "quelm://tray";
// Each icon holds a bus connection, a file descriptor of its own: the
// program's icons stay far below a usual limit of 1024 descriptors.
inline constexpr std::size_t kMaxTrayIcons = 32;

// The longest strings a page may give an icon. The id is a name (the page
// finds the icon by it, a host may keep the icon's place by it), not a text
// to read; a panel shows the title on one line, as a menu shows an entry's
// text; a tooltip shows a few lines under the pointer. The icon folder is
// a path, which the system takes up to PATH_MAX (4096 bytes) long.
inline constexpr std::size_t kMaxTrayIdBytes = 256;
inline constexpr std::size_t kMaxTrayTitleBytes = 1024;
inline constexpr std::size_t kMaxTrayTooltipBytes = 4096;
inline constexpr std::size_t kMaxTrayFolderBytes = 4096;

struct TraySetup {
    // Icon files may be written only inside these folders.
    std::vector<std::filesystem::path> icon_roots;
    // The bus the icons go on; empty for the session bus.
    std::string bus_address;
    // Carries out a predefined item of an icon's menu (Quit, Close Window…).
    std::function<void(PredefinedKind)> carry_out;
    // How many icons all pages together may have at once.
    std::size_t max_icons = kMaxTrayIcons;
};

class TrayIconResource final : public Resource {
public:
    explicit TrayIconResource(std::unique_ptr<TrayIcon> icon) : icon_(std::move(icon)) {}
    std::string_view kind() const override { return "a tray icon"; }
    TrayIcon& icon() const { return *icon_; }

private:
    std::unique_ptr<TrayIcon> icon_;
};

class TrayGroup final : public CommandGroup {
public:
    TrayGroup(ResourceTable& resources, EventHub& events, TraySetup setup)
        : resources_(resources), events_(events), setup_(std::move(setup)) {}
    bool handle(std::string_view command, const PageCall& call) override;

    // Removes every icon of every page.
    void clear();

private:
    bool create(const PageCall& call);
    bool change(std::string_view command, const PageCall& call, TrayIcon& icon);
    bool entry_clicked(const MenuEntry& entry);

    ResourceTable& resources_;
    EventHub& events_;
    TraySetup setup_;
};

}  // namespace shell
