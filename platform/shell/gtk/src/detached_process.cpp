#include "shell/gtk/detached_process.hpp"

#include <glib.h>

#include "shell/gtk/gobject_ptr.hpp"

namespace shell::gtk {

result::Status<std::string> start_detached(const std::string& program, const std::string& argument) {
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    GPid pid = 0;
    GError* raw_error = nullptr;
    // DO_NOT_REAP_CHILD plus a child watch: the main loop collects the exit
    // status, which we then ignore.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
    if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, &pid, &raw_error)) {
        GErrorPtr error(raw_error);
        return result::err(std::string(error->message));
    }
    g_child_watch_add(pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
    return result::ok_unit;
}

}  // namespace shell::gtk
