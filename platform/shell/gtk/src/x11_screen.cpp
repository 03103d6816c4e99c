/*
 * Wraps the few Xlib queries that GTK 4 has no portable answer for. Each function first checks
 * that the GDK object belongs to the X11 backend and otherwise returns none or null, so callers
 * may use them on any display and treat an empty answer as unknown.
 */
#include "x11_screen.hpp"

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>

namespace shell::gtk {

bool is_x11_display(GdkDisplay* display) { return display && GDK_IS_X11_DISPLAY(display); }

std::optional<ScreenPoint> x11_pointer_position(GdkDisplay* display) {
    if (!is_x11_display(display)) return std::nullopt;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    // Queried against the root window, so the coordinates are screen coordinates.
    Window root = gdk_x11_display_get_xrootwindow(display);
    Window root_return = 0, child_return = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int buttons = 0;
    // False: the pointer is on another screen of the display, whose
    // coordinates mean nothing here.
    if (!XQueryPointer(xdisplay, root, &root_return, &child_return, &root_x, &root_y, &window_x, &window_y,
                       &buttons))
        return std::nullopt;
    return ScreenPoint{root_x, root_y};
}

std::optional<GdkRectangle> x11_work_area(GdkMonitor* monitor) {
    if (!monitor || !GDK_IS_X11_MONITOR(monitor)) return std::nullopt;
    GdkRectangle area{};
    gdk_x11_monitor_get_workarea(monitor, &area);
    return area;
}

std::optional<ScreenPoint> x11_surface_origin(GdkSurface* surface) {
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    Window window = gdk_x11_surface_get_xid(surface);
    // Zero while the surface has no X window on the server yet.
    if (window == 0) return std::nullopt;
    Window child = 0;
    int x = 0, y = 0;
    // Translating the window's (0, 0) into the root window gives its place on the screen; the call
    // fails when the two windows lie on different screens.
    if (!XTranslateCoordinates(xdisplay, window, DefaultRootWindow(xdisplay), 0, 0, &x, &y, &child))
        return std::nullopt;
    return ScreenPoint{x, y};
}

std::optional<ScreenPoint> x11_frame_offset(GdkSurface* surface) {
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads up to four 32-bit values from offset 0 without deleting the property; any other type,
    // format or count leaves the offset empty.
    int status = XGetWindowProperty(xdisplay, gdk_x11_surface_get_xid(surface),
                                    XInternAtom(xdisplay, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
                                    &type, &format, &count, &after, &data);
    std::optional<ScreenPoint> offset;
    // left, right, top, bottom
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 4) {
        // Xlib returns format-32 data as an array of long, so index 0 is the left extent and index
        // 2 the top.
        const auto* extents = reinterpret_cast<const long*>(data);
        offset = ScreenPoint{static_cast<int>(extents[0]), static_cast<int>(extents[2])};
    }
    // Xlib may allocate data even when the checks above fail, so it is freed in every case.
    if (data) XFree(data);
    return offset;
}

GdkMonitor* x11_primary_monitor(GdkDisplay* display) {
    if (!is_x11_display(display)) return nullptr;
    return gdk_x11_display_get_primary_monitor(GDK_X11_DISPLAY(display));
}

}  // namespace shell::gtk
