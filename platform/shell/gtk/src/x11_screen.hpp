// What only X11 tells of the screen: the pointer's place, the work area
// and the primary monitor. Kept apart because Xlib's headers define
// macros (Status, None, Bool) that clash with ordinary C++ names.
#pragma once

#include <gdk/gdk.h>

#include <optional>

namespace shell::gtk {

struct ScreenPoint {
    int x;
    int y;
};

bool is_x11_display(GdkDisplay* display);
// In physical pixels of the root window; none on other displays.
std::optional<ScreenPoint> x11_pointer_position(GdkDisplay* display);
// In logical pixels, as GDK's monitor geometry; none on other displays.
std::optional<GdkRectangle> x11_work_area(GdkMonitor* monitor);
// Where the surface's own X window (its content, without the window
// manager's frame) stands on the screen, in physical pixels; none on other
// displays or before the surface exists on the server.
std::optional<ScreenPoint> x11_surface_origin(GdkSurface* surface);
// How far the window manager's frame reaches out to the left and above
// the surface (_NET_FRAME_EXTENTS); none where it tells nothing.
std::optional<ScreenPoint> x11_frame_offset(GdkSurface* surface);
// The monitor X11 calls primary (or, without one, the first); null on other displays.
GdkMonitor* x11_primary_monitor(GdkDisplay* display);

}  // namespace shell::gtk
