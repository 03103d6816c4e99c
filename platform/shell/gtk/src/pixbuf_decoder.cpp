/*
 * Decodes a picture's bytes in this process with a gdk-pixbuf loader, fed in one write and then
 * closed, and copies the result into packed RGBA rows. A SizeGuard on the stack records the size
 * the loader announces through its size-prepared signal, and shrinks an oversized picture to one
 * pixel. decode reads the guard only after closing, so the size refusal comes before any write or
 * close error. A decoded picture is then accepted only with 8-bit samples.
 */
#include "pixbuf_decoder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

#include "shell/gtk/gobject_ptr.hpp"

namespace shell::gtk {
namespace {

// Watches the size a loader announces before it decodes: a picture over
// the limit is decoded at one pixel instead, and refused afterwards, so
// that a small file cannot make a huge picture in memory.
struct SizeGuard {
    std::uint64_t max_pixels;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // Both sides come from non-negative ints, so the product fits in 64 bits: 20000 × 20000 gives
    // 400,000,000, which is over a limit of 100,000,000.
    bool too_large() const { return width * height > max_pixels; }
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* guard = static_cast<SizeGuard*>(data);
    guard->width = static_cast<std::uint64_t>(std::max(width, 0));
    guard->height = static_cast<std::uint64_t>(std::max(height, 0));
    if (guard->too_large()) gdk_pixbuf_loader_set_size(loader, 1, 1);
}

std::string why(const GErrorPtr& error, const char* otherwise) {
    return error && error->message ? std::string(error->message) : std::string(otherwise);
}

// Tightly packed RGBA rows from any 8-bit pixbuf.
RgbaImage rgba_of(GdkPixbuf* decoded) {
    // Adding alpha gives four bytes per pixel whether or not the source had alpha; the new pixbuf
    // is owned here and freed on return.
    auto with_alpha = adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
    GdkPixbuf* pixbuf = with_alpha.get();
    const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const std::uint8_t* pixels = gdk_pixbuf_read_pixels(pixbuf);
    RgbaImage image{width, height, Bytes(std::size_t{width} * height * 4)};
    // Rows are copied one at a time because the rowstride may pad each row beyond width × 4 bytes,
    // and only the pixels themselves go into the packed buffer.
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(image.rgba.data() + std::size_t{row} * width * 4, pixels + row * stride, std::size_t{width} * 4);
    return image;
}

}  // namespace

result::Result<RgbaImage, std::string> PixbufDecoder::decode(std::span<const std::uint8_t> encoded,
                                                             std::uint64_t max_pixels) const {
    if (encoded.empty()) return result::err(std::string("there are no bytes to decode."));
    auto loader = adopt(gdk_pixbuf_loader_new());
    SizeGuard guard{max_pixels};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &guard);
    GError* raw = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), encoded.data(), encoded.size(), &raw);
    GErrorPtr write_error(raw);
    raw = nullptr;
    // Closing is needed on every path: a loader left open complains when freed.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), &raw);
    GErrorPtr close_error(raw);
    // Checked before the write and close results, so a picture shrunk to one pixel is refused with
    // its announced size rather than with whatever the loader made of it.
    if (guard.too_large())
        return result::err("the picture has " + std::to_string(guard.width) + " × " + std::to_string(guard.height) +
                           " pixels; at most " + std::to_string(max_pixels) + " are allowed.");
    const std::string unreadable = "the bytes are no picture that can be read: ";
    if (!written) return result::err(unreadable + why(write_error, "unknown format") + ".");
    if (!closed) return result::err(unreadable + why(close_error, "incomplete") + ".");
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    // Only 8-bit samples match the one byte per channel that rgba_of copies; anything else is
    // refused as unreadable.
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return result::err(std::string("the bytes are no picture that can be read."));
    return rgba_of(pixbuf);
}

}  // namespace shell::gtk
