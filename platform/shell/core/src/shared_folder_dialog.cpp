#include "shared_folder_dialog.hpp"

#include <utility>

namespace shell::detail {

// Ends the shared panel exactly once. Dropped before the picker had it
// (the main thread took no more work), it ends with an error; dropped by
// the picker unanswered, as a cancel.
class PanelEnd {
public:
    explicit PanelEnd(std::shared_ptr<SharedFolderDialog> dialog) : dialog_(std::move(dialog)) {}
    PanelEnd(PanelEnd&& other) noexcept : dialog_(std::move(other.dialog_)), shown_(other.shown_) {}
    PanelEnd(const PanelEnd&) = delete;
    PanelEnd& operator=(const PanelEnd&) = delete;
    PanelEnd& operator=(PanelEnd&&) = delete;
    ~PanelEnd() {
        if (!dialog_) return;
        if (shown_) {
            end(std::optional<PickedEntry>());
        } else {
            end(fail("the folder panel could not be shown: the main thread takes no more work"));
        }
    }

    void shown() { shown_ = true; }

    void end(const FolderOutcome& outcome) {
        if (auto dialog = std::move(dialog_)) dialog->end(outcome);
    }

private:
    std::shared_ptr<SharedFolderDialog> dialog_;
    bool shown_ = false;
};

void SharedFolderDialog::request(const std::shared_ptr<FolderPicker>& picker, MainThread& main_thread,
                                 FolderDialogSettings settings, FolderWaiter waiter) {
    {
        std::lock_guard lock(mutex_);
        waiters_.push_back(std::move(waiter));
        if (open_) return;
        open_ = true;
    }
    // A failed post destroys the task, whose PanelEnd then ends the panel.
    (void)main_thread.post([picker, settings = std::move(settings), end = PanelEnd(shared_from_this())]() mutable {
        end.shown();
        picker->pick_folder(std::move(settings), [end = std::move(end)](std::optional<PickedEntry> outcome) mutable {
            end.end(std::move(outcome));
        });
    });
}

void SharedFolderDialog::end(const FolderOutcome& outcome) {
    std::vector<FolderWaiter> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting.swap(waiters_);
        open_ = false;
    }
    for (auto& waiter : waiting) waiter(outcome);
}

}  // namespace shell::detail
