#include "shell/folder_dialog.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "app_core.hpp"

namespace shell {

namespace {

// Hands a callback-form outcome to the user's callback exactly once, on a
// thread of its own. Destroyed undelivered (the panel was never shown, or
// the picker dropped its answer), it delivers "nothing chosen".
class Delivery {
public:
    Delivery(FolderAnswer callback, std::shared_ptr<detail::CallbackTracker> tracker)
        : callback_(std::move(callback)), tracker_(std::move(tracker)) {
        tracker_->begin();
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    ~Delivery() { deliver(std::nullopt); }

    void deliver(std::optional<PickedEntry> outcome) {
        if (delivered_.exchange(true)) return;
        auto pending = std::make_shared<Pending>(std::move(callback_), std::move(outcome), tracker_);
        try {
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

// The blocking form's meeting point between the panel and the caller.
class Rendezvous {
public:
    void answer(std::optional<PickedEntry> outcome) {
        std::lock_guard lock(mutex_);
        if (done_) return;
        outcome_ = std::move(outcome);
        done_ = true;
        cv_.notify_all();
    }
    std::optional<PickedEntry> wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return done_; });
        return std::move(outcome_);
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::optional<PickedEntry> outcome_;
};

struct RendezvousGuard {
    explicit RendezvousGuard(std::shared_ptr<Rendezvous> r) : rendezvous(std::move(r)) {}
    RendezvousGuard(RendezvousGuard&& other) noexcept : rendezvous(std::move(other.rendezvous)) {}
    ~RendezvousGuard() {
        if (rendezvous) rendezvous->answer(std::nullopt);  // dropped uncalled: a cancel
    }
    std::shared_ptr<Rendezvous> rendezvous;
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
    auto delivery = std::make_shared<Delivery>(std::move(callback), core.callbacks);
    auto picker = core.parts.folder_picker;
    if (!picker) return;  // `delivery` dies here and answers "nothing"
    // A failed post destroys the task, and with it the last reference to
    // `delivery`, which then answers "nothing".
    (void)app_.main_thread().post([picker, settings = std::move(settings_), delivery]() mutable {
        picker->pick_folder(std::move(settings), [delivery](std::optional<PickedEntry> outcome) {
            delivery->deliver(std::move(outcome));
        });
    });
}

Result<std::optional<PickedEntry>> FolderDialogBuilder::blocking_pick_folder() && {
    if (app_.main_thread().is_current()) {
        return fail("a blocking folder dialog cannot be shown on the main thread, which must keep running for it");
    }
    auto picker = detail::AppAccess::core(app_).parts.folder_picker;
    if (!picker) return fail("this application has no folder dialog");
    auto rendezvous = std::make_shared<Rendezvous>();
    Status posted = app_.main_thread().post(
        [picker, settings = std::move(settings_), guard = RendezvousGuard(rendezvous)]() mutable {
            picker->pick_folder(std::move(settings), [guard = std::move(guard)](std::optional<PickedEntry> outcome) {
                guard.rendezvous->answer(std::move(outcome));
            });
        });
    if (!posted) return result::err(std::move(posted).error());
    return rendezvous->wait();
}

void DialogFacility::wait_for_callbacks() const { detail::AppAccess::core(app_).callbacks->wait_idle(); }

}  // namespace shell
