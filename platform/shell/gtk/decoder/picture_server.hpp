// The decoder server: started once by the program and kept, it has GLib,
// gdk-pixbuf and every loader module loaded, so that a picture costs a
// fork rather than a program start. It never reads a picture itself: for
// each request it forks one process that decodes that picture alone under
// that picture's bounds, tells the program, reaps it, reports how it
// ended and removes its temporary folder. It ends when its control socket
// does (the program closed it or has gone), and its picture processes end
// with it.
#pragma once

#include <cstdint>
#include <filesystem>

namespace shell::gtk {

struct ServerBounds {
    std::uint64_t memory_mib = 0;   // of each picture's process, beyond the server's own
    std::uint64_t cpu_seconds = 0;  // of each picture's process
};

// Serves the requests on `control` until it ends; the exit status. The
// pictures' folders go into `folder`, which is removed at the end.
int serve_pictures(int control, const ServerBounds& bounds, const std::filesystem::path& folder);

}  // namespace shell::gtk
