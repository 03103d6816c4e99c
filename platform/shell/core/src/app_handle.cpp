/*
 * Builds application handles around one shared AppCore and hands out its services by reference.
 * Copies of an AppHandle share that core, and a WeakAppHandle reaches it only while some AppHandle
 * lives. Creation refuses parts without a path resolver or a main thread, so path() and
 * main_thread() dereference them unchecked.
 */
#include "shell/app_handle.hpp"

#include "app_core.hpp"
#include "shell/folder_dialog.hpp"

namespace shell {

Result<AppHandle> AppHandle::create(AppParts parts) {
    if (!parts.paths) return fail("an application needs a path resolver");
    if (!parts.main_thread) return fail("an application needs a main thread");
    return AppHandle(std::make_shared<detail::AppCore>(std::move(parts)));
}

const PathResolver& AppHandle::path() const { return *core_->parts.paths; }
StateRegistry& AppHandle::state() const { return core_->state; }
MainThread& AppHandle::main_thread() const { return *core_->parts.main_thread; }
Runtime& AppHandle::runtime() const { return core_->runtime; }
DialogFacility AppHandle::dialog() const { return DialogFacility(*this); }
// May be null, since parts need not include an observer.
MenuObserver* AppHandle::menu_observer() const { return core_->parts.menu_observer.get(); }

WeakAppHandle AppHandle::downgrade() const { return WeakAppHandle(core_); }

std::optional<AppHandle> WeakAppHandle::upgrade() const {
    if (auto core = core_.lock()) return AppHandle(std::move(core));
    return std::nullopt;
}

}  // namespace shell
