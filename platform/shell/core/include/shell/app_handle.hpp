// The application handle: a cheap copyable reference to the services of
// one running application. Program code reaches everything of the shell
// through it; the GTK backend and the tests each assemble it from their
// own parts.
#pragma once

#include <memory>
#include <optional>

#include "shell/error.hpp"
#include "shell/main_thread.hpp"
#include "shell/path_resolver.hpp"
#include "shell/runtime.hpp"
#include "shell/state_registry.hpp"

namespace shell {

class FolderPicker;
class MenuObserver;
class DialogFacility;
class WeakAppHandle;

namespace detail {
struct AppCore;
struct AppAccess;  // the shell's own sources reach the core through it
}

// The pluggable parts of an application.
struct AppParts {
    std::shared_ptr<const PathResolver> paths;   // required
    std::shared_ptr<MainThread> main_thread;     // required
    // Shows folder panels. Without one, every folder dialog answers
    // "nothing chosen" (callback form) or an error (blocking form).
    std::shared_ptr<FolderPicker> folder_picker;
    // Told about changes of the menu model so that a visible menu follows
    // them. Without one, the model changes unseen.
    std::shared_ptr<MenuObserver> menu_observer;
};

class AppHandle {
public:
    // Fails when a required part is missing.
    static Result<AppHandle> create(AppParts parts);

    const PathResolver& path() const;
    StateRegistry& state() const;
    MainThread& main_thread() const;
    // The shared worker pool; its threads start on first use.
    Runtime& runtime() const;
    DialogFacility dialog() const;
    // Null when the application has no observer.
    MenuObserver* menu_observer() const;

    // A reference that does not keep the application alive, for objects
    // the application itself owns (menu items held in registered state).
    WeakAppHandle downgrade() const;

    friend bool operator==(const AppHandle&, const AppHandle&) = default;

private:
    friend class WeakAppHandle;
    friend class DialogFacility;
    friend struct detail::AppAccess;
    explicit AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

    std::shared_ptr<detail::AppCore> core_;
};

class WeakAppHandle {
public:
    WeakAppHandle() = default;
    // None once the application is gone.
    std::optional<AppHandle> upgrade() const;

private:
    friend class AppHandle;
    explicit WeakAppHandle(std::weak_ptr<detail::AppCore> core) : core_(std::move(core)) {}

    std::weak_ptr<detail::AppCore> core_;
};

}  // namespace shell
