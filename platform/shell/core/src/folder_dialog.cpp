/*
 * Offers a folder dialog in three forms over the one shared dialog in AppCore: a callback, a
 * pending request to wait on, and a blocking call. Each form passes its settings and an answer
 * function to SharedFolderDialog::request. The callback form routes the outcome through a
 * Delivery, which runs the user's callback once on a fresh thread and is counted by the core's
 * CallbackTracker. The waiting forms park on a FolderRendezvous, and waiting is refused on the
 * main thread, which has to keep running to show the panel.
 */
#include "shell/folder_dialog.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "app_core.hpp"
#include "shared_folder_dialog.hpp"

namespace shell {

namespace detail {

// The blocking form's meeting point between the panel and the caller.
class FolderRendezvous {
public:
    // The first outcome wins and later answers are ignored, so a waiter sees one stable result.
    void answer(const FolderOutcome& outcome) {
        std::lock_guard lock(mutex_);
        if (outcome_) return;
        outcome_ = outcome;
        cv_.notify_all();
    }
    FolderOutcome wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return outcome_.has_value(); });
        return std::move(*outcome_);
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<FolderOutcome> outcome_;
};

}  // namespace detail

namespace {

constexpr const char* kOnTheMainThread =
    "a blocking folder dialog cannot be shown on the main thread, which must keep running for it";

// Hands a callback-form outcome to the user's callback exactly once, on a
// thread of its own. Destroyed undelivered (the panel was never shown, or
// the picker dropped its answer), it delivers "nothing chosen".
class Delivery {
public:
    // Counts the dialog as running from construction, so wait_for_callbacks() also waits on
    // dialogs not yet answered.
    Delivery(FolderAnswer callback, std::shared_ptr<detail::CallbackTracker> tracker)
        : callback_(std::move(callback)), tracker_(std::move(tracker)) {
        tracker_->begin();
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    ~Delivery() { deliver(std::nullopt); }

    void deliver(std::optional<PickedEntry> outcome) {
        // exchange makes the first caller, whether an answer or the destructor, the only one to
        // deliver.
        if (delivered_.exchange(true)) return;
        auto pending = std::make_shared<Pending>(std::move(callback_), std::move(outcome), tracker_);
        try {
            // The callback runs off the answering thread, so it may block or wait without stalling
            // that thread.
            std::thread([pending] { pending->run(); }).detach();
        } catch (const std::system_error&) {
            pending->run();  // no thread to be had: a late answer beats a lost one
        }
    }

private:
    struct Pending {
        Pending(FolderAnswer c, std::optional<PickedEntry> o, std::shared_ptr<detail::CallbackTracker> t)
            : callback(std::move(c)), outcome(std::move(o)), tracker(std::move(t)) {}
        void run() {
            callback(std::move(outcome));
            callback = nullptr;  // drop its captures before the tracker says "done"
            tracker->end();
        }
        FolderAnswer callback;
        std::optional<PickedEntry> outcome;
        std::shared_ptr<detail::CallbackTracker> tracker;
    };

    std::atomic<bool> delivered_{false};
    FolderAnswer callback_;
    std::shared_ptr<detail::CallbackTracker> tracker_;
};

}  // namespace

FolderDialogBuilder& FolderDialogBuilder::set_title(std::string title) {
    settings_.title = std::move(title);
    return *this;
}

FolderDialogBuilder& FolderDialogBuilder::set_can_create_directories(bool allowed) {
    settings_.can_create_directories = allowed;
    return *this;
}

FolderDialogBuilder& FolderDialogBuilder::set_directory(std::filesystem::path directory) {
    settings_.directory = std::move(directory);
    return *this;
}

void FolderDialogBuilder::pick_folder(FolderAnswer callback) && {
    auto& core = detail::AppAccess::core(app_);
    // Made before the picker check, so that every path, including having no picker, ends in
    // exactly one call of the callback.
    auto delivery = std::make_shared<Delivery>(std::move(callback), core.callbacks);
    auto picker = core.parts.folder_picker;
    if (!picker) return;  // `delivery` dies here and answers "nothing"
    core.folder_dialog->request(picker, app_.main_thread(), std::move(settings_),
                                [delivery](const detail::FolderOutcome& outcome) {
                                    std::optional<PickedEntry> entry;  // no panel shown: nothing chosen
                                    // A failed outcome also leaves the entry empty, so the
                                    // callback sees either a folder or nothing.
                                    if (outcome) entry = outcome.value();
                                    delivery->deliver(std::move(entry));
                                });
}

// Starts the dialog and returns at once; the answer is collected later through
// PendingFolder::wait(). With no picker it fails, where pick_folder answers "nothing".
Result<PendingFolder> FolderDialogBuilder::request() && {
    auto& core = detail::AppAccess::core(app_);
    auto picker = core.parts.folder_picker;
    if (!picker) return fail("this application has no folder dialog");
    auto rendezvous = std::make_shared<detail::FolderRendezvous>();
    core.folder_dialog->request(picker, app_.main_thread(), std::move(settings_),
                                [rendezvous](const detail::FolderOutcome& outcome) { rendezvous->answer(outcome); });
    return PendingFolder(app_, std::move(rendezvous));
}

Result<std::optional<PickedEntry>> FolderDialogBuilder::blocking_pick_folder() && {
    // Checked before request(), so no panel is started for a call that could never wait for it.
    if (app_.main_thread().is_current()) return fail(kOnTheMainThread);
    auto pending = std::move(*this).request();
    if (!pending) return result::err(std::move(pending).error());
    return std::move(pending.value()).wait();
}

Result<std::optional<PickedEntry>> PendingFolder::wait() && {
    // Checked again because a PendingFolder may be waited on from a thread other than the one that
    // requested it.
    if (app_.main_thread().is_current()) return fail(kOnTheMainThread);
    return rendezvous_->wait();
}

// Blocks until every callback-form dialog started so far has run its callback and dropped its
// captures.
void DialogFacility::wait_for_callbacks() const { detail::AppAccess::core(app_).callbacks->wait_idle(); }

}  // namespace shell
