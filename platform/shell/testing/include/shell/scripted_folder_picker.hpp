// A folder picker for tests: it answers from a script instead of showing a
// panel, and records what it was asked.
//
// A request takes the next queued answer at once. With no answer queued it
// stays open, like a panel the user has not closed yet, until the test
// answers it with answer_open().
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/folder_dialog.hpp"
#include "shell/main_thread.hpp"

namespace shell {

class ScriptedFolderPicker final : public FolderPicker {
public:
    struct Request {
        FolderDialogSettings settings;
        bool on_main_thread = false;
    };

    // `main_thread` serves only to record where requests arrive.
    explicit ScriptedFolderPicker(std::shared_ptr<const MainThread> main_thread);

    // Queues the answer for a future request.
    void queue_answer(std::optional<PickedEntry> answer);

    // Answers the oldest open request; false when none is open.
    bool answer_open(std::optional<PickedEntry> answer);

    // Waits until a request is open. The limit only keeps a broken test
    // from hanging; it returns false when it is reached.
    bool wait_for_open_request(std::chrono::milliseconds limit = std::chrono::seconds(30));

    std::vector<Request> requests() const;
    std::size_t open_count() const;

    void pick_folder(FolderDialogSettings settings, FolderAnswer answer) override;

private:
    std::shared_ptr<const MainThread> main_thread_;
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    std::deque<std::optional<PickedEntry>> queued_;
    std::deque<FolderAnswer> open_;
    std::vector<Request> requests_;
};

}  // namespace shell
