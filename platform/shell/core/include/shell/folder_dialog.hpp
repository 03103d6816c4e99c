// Folder dialogs. Program code configures a dialog with the builder and
// shows it in one of two forms; the panel itself comes from a FolderPicker
// backend (GTK in the program, a scripted double in tests).
//
// Threads: the panel is always asked for on the main thread. In callback
// form the callback runs exactly once, on a short-lived thread started for
// that dialog, so it may block (for instance on a main-thread hand-over)
// without stalling the user interface. In blocking form the calling thread
// waits; it must not be the main thread, whose loop has to keep running
// for the panel to answer.
//
// One panel at a time: a request, in either form and from anywhere in the
// application, made while a folder panel of the application is open opens
// no second one. It waits for the open panel and gets its outcome, the same
// folder or the same cancel; the settings of the open panel stand. The
// user is choosing a folder already: a second modal panel would only ask
// the same question again once the first had closed, and calls made in a
// burst (a page calling many times at once) would each get a panel of
// their own. A waiting request costs its waiter and nothing more.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "shell/app_handle.hpp"
#include "shell/error.hpp"
#include "shell/unique_function.hpp"

namespace shell {

// What a panel returns: a local path, or an address (URI) for locations
// that have no local path, such as folders on a network share.
class PickedEntry {
public:
    static PickedEntry from_path(std::filesystem::path path);
    static PickedEntry from_uri(std::string uri);

    bool is_path() const { return std::holds_alternative<std::filesystem::path>(value_); }

    // The entry as a local path. A "file:" address with an empty or
    // "localhost" host converts (percent-decoded); any other address fails.
    Result<std::filesystem::path> to_path() const;

    friend bool operator==(const PickedEntry&, const PickedEntry&) = default;

private:
    explicit PickedEntry(std::variant<std::filesystem::path, std::string> v) : value_(std::move(v)) {}
    std::variant<std::filesystem::path, std::string> value_;
};

struct FolderDialogSettings {
    std::optional<std::string> title;
    bool can_create_directories = false;
    // Where the panel opens; none lets the platform choose.
    std::optional<std::filesystem::path> directory;

    friend bool operator==(const FolderDialogSettings&, const FolderDialogSettings&) = default;
};

// Receives a dialog's outcome: the chosen folder, or nothing on cancel.
using FolderAnswer = UniqueFunction<void(std::optional<PickedEntry>)>;

// The backend that shows folder panels.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;

    // Called on the main thread. Shows the panel and returns without
    // waiting for the user. Calls `answer` at most once, from any thread;
    // dropping it uncalled counts as a cancel.
    virtual void pick_folder(FolderDialogSettings settings, FolderAnswer answer) = 0;
};

namespace detail {
class FolderRendezvous;
}

// A blocking-form dialog asked for and not answered yet: the request is
// made at once (it joins the open panel or opens one), the wait comes
// later, on another thread if need be.
class PendingFolder {
public:
    // Waits for the user's answer: the chosen folder, or nothing on
    // cancel. Fails on the main thread (the panel could never answer) and
    // when no panel could be shown. May be called once.
    Result<std::optional<PickedEntry>> wait() &&;

private:
    friend class FolderDialogBuilder;
    PendingFolder(AppHandle app, std::shared_ptr<detail::FolderRendezvous> rendezvous)
        : app_(std::move(app)), rendezvous_(std::move(rendezvous)) {}
    AppHandle app_;
    std::shared_ptr<detail::FolderRendezvous> rendezvous_;
};

class FolderDialogBuilder {
public:
    explicit FolderDialogBuilder(AppHandle app) : app_(std::move(app)) {}

    FolderDialogBuilder& set_title(std::string title);
    FolderDialogBuilder& set_can_create_directories(bool allowed);
    FolderDialogBuilder& set_directory(std::filesystem::path directory);

    const FolderDialogSettings& settings() const { return settings_; }

    // Callback form: returns at once. `callback` runs exactly once on a
    // short-lived thread of its own, with the chosen folder or nothing
    // (also when the panel could not be shown).
    void pick_folder(FolderAnswer callback) &&;

    // Blocking form: waits for the user's answer. Fails on the main thread
    // (the panel could never answer) and when no panel can be shown.
    Result<std::optional<PickedEntry>> blocking_pick_folder() &&;

    // The blocking form in two steps: asks for the panel now, from any
    // thread, the main thread included, and is waited for later. Fails
    // when the application has no folder panels.
    Result<PendingFolder> request() &&;

private:
    AppHandle app_;
    FolderDialogSettings settings_;
};

// The dialog facility of one application (AppHandle::dialog()).
class DialogFacility {
public:
    FolderDialogBuilder folder() const { return FolderDialogBuilder(app_); }

    // Waits until no callback thread of this application is running any
    // more: every dialog shown in callback form has closed and its callback
    // has returned. For orderly shutdown and for tests; never call it from
    // such a callback, which would wait for itself.
    void wait_for_callbacks() const;

private:
    friend class AppHandle;
    explicit DialogFacility(AppHandle app) : app_(std::move(app)) {}
    AppHandle app_;
};

}  // namespace shell
