// What an AppHandle shares: the parts it was made from and the services
// the core adds. Private to the shell core.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"
#include "shell/folder_dialog.hpp"
#include "shell/menu.hpp"
#include "shared_folder_dialog.hpp"

namespace shell::detail {

// Counts folder dialogs in callback form from their request until their
// callback has finished.
class CallbackTracker {
public:
    void begin() {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    void end() {
        std::lock_guard lock(mutex_);
        if (--running_ == 0) idle_.notify_all();
    }
    void wait_idle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
};

struct AppCore {
    explicit AppCore(AppParts p) : parts(std::move(p)) {}

    AppParts parts;
    std::shared_ptr<CallbackTracker> callbacks = std::make_shared<CallbackTracker>();
    std::shared_ptr<SharedFolderDialog> folder_dialog = std::make_shared<SharedFolderDialog>();
    std::atomic<std::uint64_t> next_entry_number{0};
    StateRegistry state;
    // Declared last so that it is destroyed first: its remaining tasks may
    // still use the state.
    Runtime runtime;
};

struct AppAccess {
    static AppCore& core(const AppHandle& app) { return *app.core_; }

    // An id for an entry that was given none: "shell-<what>-<n>".
    static std::string entry_id(const AppHandle& app, std::string_view what) {
        auto n = app.core_->next_entry_number.fetch_add(1, std::memory_order_relaxed);
        return "shell-" + std::string(what) + "-" + std::to_string(n);
    }
};

}  // namespace shell::detail
