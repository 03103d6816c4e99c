/*
 * Answers folder requests from a queue of scripted answers, or parks their callbacks until the
 * test answers. pick_folder records each request, then either takes the front queued answer or
 * parks the callback in `open_` and wakes wait_for_open_request. answer_open hands the oldest
 * parked callback its answer. Both deques and the record share one mutex, and no callback is
 * called while it is held.
 */
#include "shell/scripted_folder_picker.hpp"

namespace shell {

ScriptedFolderPicker::ScriptedFolderPicker(std::shared_ptr<const MainThread> main_thread)
    : main_thread_(std::move(main_thread)) {}

void ScriptedFolderPicker::queue_answer(std::optional<PickedEntry> answer) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(answer));
}

bool ScriptedFolderPicker::answer_open(std::optional<PickedEntry> answer) {
    FolderAnswer oldest;
    {
        std::lock_guard lock(mutex_);
        if (open_.empty()) return false;
        oldest = std::move(open_.front());
        open_.pop_front();
    }
    oldest(std::move(answer));  // outside the lock: the answer may start threads
    return true;
}

bool ScriptedFolderPicker::wait_for_open_request(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, limit, [&] { return !open_.empty(); });
}

std::vector<ScriptedFolderPicker::Request> ScriptedFolderPicker::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t ScriptedFolderPicker::open_count() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

void ScriptedFolderPicker::pick_folder(FolderDialogSettings settings, FolderAnswer answer) {
    // The outer optional tells "nothing was queued" apart from a queued empty answer.
    std::optional<std::optional<PickedEntry>> scripted;
    {
        std::lock_guard lock(mutex_);
        // `on_main_thread` is false when the picker was given no main thread.
        requests_.push_back({std::move(settings), main_thread_ && main_thread_->is_current()});
        if (queued_.empty()) {
            open_.push_back(std::move(answer));
            opened_.notify_all();
            return;
        }
        scripted = std::move(queued_.front());
        queued_.pop_front();
    }
    answer(std::move(*scripted));
}

}  // namespace shell
