/*
 * Starts helper programs that run on their own, with a cap on how many run at once. start reserves
 * a slot in the shared counter before spawning. The child watch that spawn installs gives the slot
 * back when the child exits, and a failed spawn gives it back at once. Because the counter is
 * shared, the watch can outlive the launcher.
 */
#include "shell/gtk/detached_process.hpp"

#include <glib.h>

#include "shell/gtk/gobject_ptr.hpp"

namespace shell::gtk {
namespace {

using Counter = std::shared_ptr<std::atomic<std::size_t>>;

// Spawns without reaping: a child watch on the main loop collects the exit
// status, which is then ignored, and counts the helper out of `running`.
result::Status<std::string> spawn(const std::string& program, const std::string& argument, Counter running) {
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    GPid pid = 0;
    GError* raw_error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
    if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, &pid, &raw_error)) {
        GErrorPtr error(raw_error);
        return result::err(std::string(error->message));
    }
    // The watch gets a heap copy of the shared pointer, which the destroy notify frees once the
    // source is removed after its single callback.
    auto* watched = new Counter(std::move(running));
    g_child_watch_add_full(
        G_PRIORITY_DEFAULT, pid,
        [](GPid child, gint, gpointer data) {
            g_spawn_close_pid(child);
            (*static_cast<Counter*>(data))->fetch_sub(1);
        },
        watched, [](gpointer data) { delete static_cast<Counter*>(data); });
    return result::ok_unit;
}

}  // namespace

DetachedLauncher::DetachedLauncher(std::size_t limit)
    : limit_(limit), running_(std::make_shared<std::atomic<std::size_t>>(0)) {}

result::Result<DetachedLauncher::Outcome, std::string> DetachedLauncher::start(const std::string& program,
                                                                              const std::string& argument) {
    std::size_t now = running_->load();
    // Compare-and-swap lets two threads never pass the limit together. Example: with limit 2 and 1
    // running, one racer moves the count to 2, and the other retries, sees 2 and gets Busy.
    do {
        if (now >= limit_) return Outcome::Busy;
    } while (!running_->compare_exchange_weak(now, now + 1));
    if (auto started = spawn(program, argument, running_); !started) {
        running_->fetch_sub(1);
        return result::err(started.error());
    }
    return Outcome::Started;
}

}  // namespace shell::gtk
