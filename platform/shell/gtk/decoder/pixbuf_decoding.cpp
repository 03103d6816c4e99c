#include "pixbuf_decoding.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

#include "gif_first_frame.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace shell::gtk {
namespace {

// Watches the size a loader announces before it decodes: over the limit,
// the size 0 × 0 makes the loader stop there, so that a few bytes cannot
// make a huge picture in memory. (A size of 1 × 1 does not: the PNG loader
// then still decodes at full size and scales afterwards.)
struct SizeGuard {
    std::uint64_t max_pixels;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool too_large() const { return width * height > max_pixels; }
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* guard = static_cast<SizeGuard*>(data);
    guard->width = static_cast<std::uint64_t>(std::max(width, 0));
    guard->height = static_cast<std::uint64_t>(std::max(height, 0));
    if (guard->too_large()) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

bool out_of_memory(const GErrorPtr& error) {
    return error && error->domain == GDK_PIXBUF_ERROR && error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
}

DecodeRefusal unreadable(const GErrorPtr& error, const char* otherwise) {
    const std::string why = error && error->message ? std::string(error->message) : std::string(otherwise);
    return {DecodeRefusal::Why::unreadable, "the bytes are no picture that can be read: " + why + ".", 0, 0};
}

DecodeRefusal too_many_pixels(std::uint64_t width, std::uint64_t height, std::uint64_t max_pixels) {
    return {DecodeRefusal::Why::too_many_pixels,
            "the picture has " + std::to_string(width) + " × " + std::to_string(height) + " pixels; at most " +
                std::to_string(max_pixels) + " are allowed.",
            width, height};
}

DecodeRefusal no_memory() { return {DecodeRefusal::Why::out_of_memory, "the decoder ran out of memory.", 0, 0}; }

// RGBA rows from any 8-bit pixbuf. One that has alpha (as a PNG with it
// does) is kept as it is; a copy would cost 4 bytes per pixel more of
// memory to touch.
result::Result<DecodedPicture, DecodeRefusal> rgba_of(GdkPixbuf* decoded) {
    auto rgba = gdk_pixbuf_get_has_alpha(decoded) && gdk_pixbuf_get_n_channels(decoded) == 4
                    ? retain(decoded)
                    : adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
    GdkPixbuf* pixbuf = rgba.get();
    if (!pixbuf) return result::err(no_memory());  // its copy could not be made
    DecodedPicture picture{static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf)),
                           static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf)),
                           static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf)),
                           gdk_pixbuf_read_pixels(pixbuf), nullptr};
    picture.owner = std::shared_ptr<const void>(rgba.release(), [](const void* p) {
        g_object_unref(const_cast<void*>(p));
    });
    return picture;
}

}  // namespace

std::vector<std::uint8_t> DecodedPicture::packed_rgba() const {
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(rgba.data() + std::size_t{y} * width * 4, row(y).data(), row(y).size());
    return rgba;
}

result::Result<DecodedPicture, DecodeRefusal> decode_with_pixbuf(std::span<const std::uint8_t> encoded,
                                                                 std::uint64_t max_pixels) {
    if (encoded.empty())
        return result::err(DecodeRefusal{DecodeRefusal::Why::unreadable, "there are no bytes to decode.", 0, 0});
    auto loader = adopt(gdk_pixbuf_loader_new());
    SizeGuard guard{max_pixels};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &guard);
    GError* raw = nullptr;
    // Of an animation only the first frame is wanted: the rest of the
    // frames, however many, are never handed to the loader.
    const auto first_frame = gif_first_frame_end(encoded);
    bool written = gdk_pixbuf_loader_write(loader.get(), encoded.data(), first_frame.value_or(encoded.size()), &raw);
    if (written && first_frame) written = gdk_pixbuf_loader_write(loader.get(), &kGifTrailer, 1, &raw);
    GErrorPtr write_error(raw);
    raw = nullptr;
    // Closing is needed on every path: a loader left open complains when freed.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), &raw);
    GErrorPtr close_error(raw);
    if (guard.too_large()) return result::err(too_many_pixels(guard.width, guard.height, max_pixels));
    if (out_of_memory(write_error) || out_of_memory(close_error))
        return result::err(no_memory());
    if (!written) return result::err(unreadable(write_error, "unknown format"));
    if (!closed) return result::err(unreadable(close_error, "incomplete"));
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return result::err(DecodeRefusal{DecodeRefusal::Why::unreadable, "the bytes are no picture that can be read.",
                                         0, 0});
    // A loader that announced no size, or another one than it decoded.
    const auto width = static_cast<std::uint64_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<std::uint64_t>(gdk_pixbuf_get_height(pixbuf));
    if (width * height > max_pixels) return result::err(too_many_pixels(width, height, max_pixels));
    return rgba_of(pixbuf);
}

}  // namespace shell::gtk
