// Writes the program's icon in the sizes a desktop asks for, laid out as an
// icon theme directory: FOLDER/<size>x<size>/apps/NAME.png.
//
//     symbol_groessen ICON.png FOLDER NAME SIZE...
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Arguments from the fourth on are sizes; the first one that is not a positive number stops the
// program with status 2, after every size before it has been written.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s ICON.png FOLDER NAME SIZE...\n", argv[0]);
        return 2;
    }
    // gdk_pixbuf_new_from_file fills error only when it fails, so error is read only when icon is
    // null.
    GError* error = nullptr;
    GdkPixbuf* icon = gdk_pixbuf_new_from_file(argv[1], &error);
    if (!icon) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error->message);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "not a size: %s\n", argv[i]);
            return 2;
        }
        // The folder name uses the argument's own text, not the parsed number: "064" gives the
        // folder 064x064 holding a 64-pixel image.
        const std::string folder = std::string(argv[2]) + "/" + argv[i] + "x" + argv[i] + "/apps";
        g_mkdir_with_parents(folder.c_str(), 0755);
        const std::string target = folder + "/" + argv[3] + ".png";
        // Each size is scaled from the original image, not from the previous size, and stretched
        // to a square whatever the source's proportions.
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_HYPER);
        if (!scaled || !gdk_pixbuf_save(scaled, target.c_str(), "png", &error, nullptr)) {
            std::fprintf(stderr, "%s: %s\n", target.c_str(), error ? error->message : "could not scale");
            return 1;
        }
        g_object_unref(scaled);
    }
    g_object_unref(icon);
    return 0;
}
