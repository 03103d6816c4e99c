// The one folder panel an application shows at a time and every request
// waiting for it. Private to the shell core.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/folder_dialog.hpp"
#include "shell/main_thread.hpp"

namespace shell::detail {

// A panel's outcome for its waiters: the chosen folder or nothing, or an
// error when no panel could be shown.
using FolderOutcome = Result<std::optional<PickedEntry>>;
using FolderWaiter = UniqueFunction<void(const FolderOutcome&)>;

class SharedFolderDialog : public std::enable_shared_from_this<SharedFolderDialog> {
public:
    // Adds `waiter` to the open panel, or opens one with `settings` on the
    // main thread when none is open. Each waiter is called once, from the
    // thread on which the panel ends, outside every lock.
    void request(const std::shared_ptr<FolderPicker>& picker, MainThread& main_thread, FolderDialogSettings settings,
                 FolderWaiter waiter);

private:
    friend class PanelEnd;
    void end(const FolderOutcome& outcome);

    std::mutex mutex_;
    bool open_ = false;
    std::vector<FolderWaiter> waiters_;
};

}  // namespace shell::detail
