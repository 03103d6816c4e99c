#include "shell/gtk/glib_main_thread.hpp"

#include <glib.h>

#include <memory>

namespace shell::gtk {

GlibMainThread::GlibMainThread() : owner_(std::this_thread::get_id()) {}

bool GlibMainThread::is_current() const { return std::this_thread::get_id() == owner_; }

Status GlibMainThread::post(Task task) {
    if (closed_.load()) return fail("the main loop has ended");
    auto* queued = new Task(std::move(task));
    // An idle source on the default context keeps the order of posts and
    // frees the task also when the context is destroyed before it runs.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        queued, [](gpointer data) { delete static_cast<Task*>(data); });
    return result::ok_unit;
}

void GlibMainThread::close() { closed_.store(true); }

}  // namespace shell::gtk
