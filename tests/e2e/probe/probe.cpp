// A small helper of the end-to-end tests that looks at the running program
// from outside, the way the desktop does:
//   probe menu                   the menu bar the program exports on D-Bus, as JSON
//   probe activate ACTION        activates one of its application actions
//   probe windows TITLE          ids of the mapped top-level windows with that title
//   probe close WINDOW-ID        asks the window to close, as a window manager does
//   probe screenshot FILE.png    the whole screen as PNG
//   probe desktop                the screen's size and the window manager's work area, as JSON
//   probe geometry WINDOW-ID     a window's place, size, frame and maximized state, as JSON
//   probe unmaximize WINDOW-ID   asks the window manager to restore the window
//   probe popups                 the mapped pop-up surfaces (menus) with their place and size, as JSON
//   probe icon WINDOW-ID REF.png the window's icon (_NET_WM_ICON): its sizes and how far
//                                its largest picture is from REF.png, as JSON
//   probe clipboard              the text on the clipboard (CLIPBOARD as UTF8_STRING), as a
//                                JSON string; null when no program holds the clipboard
// The application id and object path are those of the program.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kBusName = "ch.morvantel.studio";
constexpr const char* kObjectPath = "/ch/morvantel/studio";

int fail(const std::string& message) {
    std::fprintf(stderr, "probe: %s\n", message.c_str());
    return 2;
}

GDBusConnection* session_bus() {
    GError* error = nullptr;
    auto* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "probe: no session bus: %s\n", error->message);
        std::exit(2);
    }
    return bus;
}

// Iterates the main context until `done` or about ten seconds have passed.
bool spin(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (!done()) g_usleep(10000);
    }
    return done();
}

std::string json_string(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A remote menu model fills in asynchronously; wait for its first items.
void load(GMenuModel* model) {
    if (g_menu_model_get_n_items(model) > 0) return;
    bool changed = false;
    auto id = g_signal_connect(model, "items-changed",
                               G_CALLBACK(+[](GMenuModel*, int, int, int, gpointer data) {
                                   *static_cast<bool*>(data) = true;
                               }),
                               &changed);
    g_menu_model_get_n_items(model);  // subscribes
    spin([&] { return changed; });
    g_signal_handler_disconnect(model, id);
}

// Sections are flattened; a section boundary after the first item shows
// as {"separator": true}.
void print_model(GMenuModel* model, std::string& out, bool& first) {
    load(model);
    for (int i = 0, n = g_menu_model_get_n_items(model); i < n; ++i) {
        if (auto* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            if (!first) out += ",{\"separator\":true}";
            bool inner_first = first;
            print_model(section, out, inner_first);
            first = inner_first;
            g_object_unref(section);
            continue;
        }
        out += first ? "" : ",";
        first = false;
        char* label = nullptr;
        char* action = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        out += "{\"label\":" + json_string(label ? label : "");
        if (action) out += ",\"action\":" + json_string(action);
        if (auto* submenu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
            out += ",\"items\":[";
            bool sub_first = true;
            print_model(submenu, out, sub_first);
            out += "]";
            g_object_unref(submenu);
        }
        out += "}";
        g_free(label);
        g_free(action);
    }
}

int menu() {
    auto* bus = session_bus();
    std::string path = std::string(kObjectPath) + "/menus/menubar";
    auto* model = G_MENU_MODEL(g_dbus_menu_model_get(bus, kBusName, path.c_str()));
    std::string out = "[";
    bool first = true;
    print_model(model, out, first);
    std::printf("%s]\n", out.c_str());
    return 0;
}

int activate(const char* action) {
    auto* bus = session_bus();
    GError* error = nullptr;
    std::string name = std::strncmp(action, "app.", 4) == 0 ? action + 4 : action;
    auto* reply = g_dbus_connection_call_sync(
        bus, kBusName, kObjectPath, "org.gtk.Actions", "Activate",
        g_variant_new("(s@av@a{sv})", name.c_str(), g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) return fail(std::string("activation failed: ") + error->message);
    g_variant_unref(reply);
    return 0;
}

Display* display() {
    auto* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "probe: no X display\n");
        std::exit(2);
    }
    // Windows come and go while the probe walks the tree (a panel closing):
    // a window gone in between is skipped, not a reason to end the probe.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return dpy;
}

std::string window_name(Display* dpy, Window window) {
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

// A window manager puts each top-level window into a frame of its own, so
// the search goes down the whole tree.
void print_windows_titled(Display* dpy, Window parent_window, const std::string& title) {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, parent_window, &root_return, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        if (window_name(dpy, children[i]) == title) {
            std::printf("%lu\n", children[i]);
        } else {
            print_windows_titled(dpy, children[i], title);
        }
    }
    if (children) XFree(children);
}

int windows(const char* title) {
    auto* dpy = display();
    print_windows_titled(dpy, DefaultRootWindow(dpy), title);
    XCloseDisplay(dpy);
    return 0;
}

// Pop-up menus are override-redirect windows straight below the root: the
// window manager neither frames nor places them.
int popups() {
    auto* dpy = display();
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    std::string list;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || !a.override_redirect) {
                continue;
            }
            if (!list.empty()) list += ",";
            list += "{\"id\":" + std::to_string(children[i]) + ",\"x\":" + std::to_string(a.x) +
                    ",\"y\":" + std::to_string(a.y) + ",\"width\":" + std::to_string(a.width) +
                    ",\"height\":" + std::to_string(a.height) + "}";
        }
    }
    if (children) XFree(children);
    XCloseDisplay(dpy);
    std::printf("[%s]\n", list.c_str());
    return 0;
}

// A CARDINAL or ATOM list property; empty when the window has none.
std::vector<unsigned long> long_property(Display* dpy, Window window, const char* name, Atom kind) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 64, False, kind, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        auto* longs = reinterpret_cast<unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
}

int desktop() {
    auto* dpy = display();
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, root, &attributes);
    const bool manager = !long_property(dpy, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
    // The first desktop's work area: the screen without docks and panels.
    auto area = long_property(dpy, root, "_NET_WORKAREA", XA_CARDINAL);
    std::printf("{\"screen\":[%d,%d],\"manager\":%s,\"workarea\":", attributes.width, attributes.height,
                manager ? "true" : "false");
    if (area.size() >= 4) {
        std::printf("[%lu,%lu,%lu,%lu]}\n", area[0], area[1], area[2], area[3]);
    } else {
        std::printf("null}\n");
    }
    XCloseDisplay(dpy);
    return 0;
}

int geometry(const char* id) {
    auto* dpy = display();
    Window window = std::strtoul(id, nullptr, 10);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, window, &attributes)) return fail("no such window");
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    // left, right, top, bottom: what the window manager's frame adds.
    auto frame = long_property(dpy, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    frame.resize(4, 0);
    bool vertical = false, horizontal = false;
    for (unsigned long state : long_property(dpy, window, "_NET_WM_STATE", XA_ATOM)) {
        vertical |= state == XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        horizontal |= state == XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    }
    std::printf("{\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,\"frame\":[%lu,%lu,%lu,%lu],\"maximized\":%s}\n", x,
                y, attributes.width, attributes.height, frame[0], frame[1], frame[2], frame[3],
                vertical && horizontal ? "true" : "false");
    XCloseDisplay(dpy);
    return 0;
}

// The request a pager or a title-bar button sends (EWMH _NET_WM_STATE).
int unmaximize(const char* id) {
    auto* dpy = display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::strtoul(id, nullptr, 10);
    event.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 0;  // remove
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 2;  // from a pager, that is on the user's behalf
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
}

int close_window(const char* id) {
    auto* dpy = display();
    Window window = std::strtoul(id, nullptr, 10);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, window, False, NoEventMask, &event);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
}

int screenshot(const char* file) {
    auto* dpy = display();
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, root, &attributes);
    XImage* image = XGetImage(dpy, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return fail("the screen could not be read");
    auto* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, image->width, image->height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    auto shift_of = [](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return shift;
    };
    const int red = shift_of(image->red_mask), green = shift_of(image->green_mask), blue = shift_of(image->blue_mask);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            guchar* out = pixels + y * stride + x * 3;
            out[0] = static_cast<guchar>((pixel & image->red_mask) >> red);
            out[1] = static_cast<guchar>((pixel & image->green_mask) >> green);
            out[2] = static_cast<guchar>((pixel & image->blue_mask) >> blue);
        }
    }
    GError* error = nullptr;
    bool saved = gdk_pixbuf_save(pixbuf, file, "png", &error, nullptr);
    g_object_unref(pixbuf);
    XDestroyImage(image);
    XCloseDisplay(dpy);
    if (!saved) return fail(std::string("the picture could not be saved: ") + error->message);
    return 0;
}

// Asks the clipboard's owner for its text, as any program that pastes does.
int clipboard() {
    auto* dpy = display();
    Atom selection = XInternAtom(dpy, "CLIPBOARD", False);
    if (XGetSelectionOwner(dpy, selection) == None) {
        XCloseDisplay(dpy);
        std::printf("null\n");
        return 0;
    }
    Window requestor = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom target = XInternAtom(dpy, "QUELM_PROBE_CLIPBOARD", False);
    XConvertSelection(dpy, selection, utf8, target, requestor, CurrentTime);
    XFlush(dpy);
    XEvent event{};
    bool answered = false;
    for (int i = 0; i < 1000 && !answered; ++i) {
        while (!answered && XCheckTypedWindowEvent(dpy, requestor, SelectionNotify, &event)) answered = true;
        if (!answered) g_usleep(10000);
    }
    if (!answered) return fail("the clipboard's owner did not answer");
    if (event.xselection.property == None) {
        XCloseDisplay(dpy);
        return fail("the clipboard holds no text");
    }
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(dpy, requestor, target, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (type == XInternAtom(dpy, "INCR", False)) return fail("the clipboard's text is too large for the probe");
        text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    XDestroyWindow(dpy, requestor);
    XCloseDisplay(dpy);
    std::printf("%s\n", json_string(text.c_str()).c_str());
    return 0;
}

}  // namespace

// _NET_WM_ICON: width, height, then width × height ARGB pixels, repeated.
struct IconPicture {
    unsigned long width = 0, height = 0;
    std::vector<unsigned long> argb;
};

std::vector<IconPicture> icon_pictures(Display* dpy, Window window) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<IconPicture> pictures;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1L << 26, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) != Success || !data || format != 32) {
        if (data) XFree(data);
        return pictures;
    }
    auto* longs = reinterpret_cast<unsigned long*>(data);
    for (unsigned long at = 0; at + 2 <= count;) {
        IconPicture picture{longs[at], longs[at + 1], {}};
        const unsigned long pixels = picture.width * picture.height;
        if (pixels == 0 || at + 2 + pixels > count) break;
        picture.argb.assign(longs + at + 2, longs + at + 2 + pixels);
        pictures.push_back(std::move(picture));
        at += 2 + pixels;
    }
    XFree(data);
    return pictures;
}

// The mean difference per channel (0 to 255) between the picture and the
// reference scaled to its size; colours are compared premultiplied, so that
// fully transparent pixels count as equal whatever their colour.
double difference(const IconPicture& picture, GdkPixbuf* reference) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(reference, static_cast<int>(picture.width),
                                                static_cast<int>(picture.height), GDK_INTERP_BILINEAR);
    const int stride = gdk_pixbuf_get_rowstride(scaled);
    const int channels = gdk_pixbuf_get_n_channels(scaled);
    const guchar* pixels = gdk_pixbuf_get_pixels(scaled);
    double total = 0;
    for (unsigned long y = 0; y < picture.height; ++y) {
        for (unsigned long x = 0; x < picture.width; ++x) {
            const guchar* ref = pixels + y * stride + x * channels;
            const double ref_alpha = channels == 4 ? ref[3] : 255;
            const unsigned long argb = picture.argb[y * picture.width + x];
            const double alpha = (argb >> 24) & 0xff;
            const double got[] = {static_cast<double>((argb >> 16) & 0xff), static_cast<double>((argb >> 8) & 0xff),
                                  static_cast<double>(argb & 0xff)};
            for (int c = 0; c < 3; ++c) total += std::abs(got[c] * alpha / 255 - ref[c] * ref_alpha / 255);
            total += std::abs(alpha - ref_alpha);
        }
    }
    g_object_unref(scaled);
    return total / (4.0 * picture.width * picture.height);
}

int icon(const char* id, const char* reference_path) {
    GError* error = nullptr;
    GdkPixbuf* reference = gdk_pixbuf_new_from_file(reference_path, &error);
    if (!reference) return fail(std::string("the reference picture: ") + error->message);
    auto* dpy = display();
    auto pictures = icon_pictures(dpy, std::strtoul(id, nullptr, 10));
    XCloseDisplay(dpy);
    std::string sizes;
    const IconPicture* largest = nullptr;
    for (const auto& picture : pictures) {
        if (!sizes.empty()) sizes += ",";
        sizes += "[" + std::to_string(picture.width) + "," + std::to_string(picture.height) + "]";
        if (!largest || picture.width * picture.height > largest->width * largest->height) largest = &picture;
    }
    std::printf("{\"sizes\":[%s],\"difference\":%s}\n", sizes.c_str(),
                largest ? std::to_string(difference(*largest, reference)).c_str() : "null");
    g_object_unref(reference);
    return 0;
}

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "menu" && argc == 2) return menu();
    if (command == "activate" && argc == 3) return activate(argv[2]);
    if (command == "windows" && argc == 3) return windows(argv[2]);
    if (command == "close" && argc == 3) return close_window(argv[2]);
    if (command == "screenshot" && argc == 3) return screenshot(argv[2]);
    if (command == "desktop" && argc == 2) return desktop();
    if (command == "geometry" && argc == 3) return geometry(argv[2]);
    if (command == "unmaximize" && argc == 3) return unmaximize(argv[2]);
    if (command == "popups" && argc == 2) return popups();
    if (command == "icon" && argc == 4) return icon(argv[2], argv[3]);
    if (command == "clipboard" && argc == 2) return clipboard();
    return fail(
        "usage: probe menu | activate ACTION | windows TITLE | close WINDOW-ID | screenshot FILE | desktop | "
        "geometry WINDOW-ID | unmaximize WINDOW-ID | popups | icon WINDOW-ID REF.png | clipboard");
}
