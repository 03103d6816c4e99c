// Starting a helper program that the application does not wait for.
#pragma once

#include <string>

#include "result/result.hpp"

namespace shell::gtk {

// Starts `program`, looked up through PATH, with `argument` as its only
// argument: no shell, inherited standard streams and environment. Returns
// at once; the child is reaped by the main loop when it ends, so that no
// zombie stays behind. The error text is GLib's.
result::Status<std::string> start_detached(const std::string& program, const std::string& argument);

}  // namespace shell::gtk
