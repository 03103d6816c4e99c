// The image group: pictures that a page makes from raw RGBA pixels, from
// encoded bytes or from a file, kept in the resource table, and read back
// as their size and their pixels.
//
// Decoding is the backend's: the bridge knows no picture format and needs
// no display library. It happens off the main thread, on a few worker
// threads of the group's own, so that the main thread answers other calls
// at once however long a picture takes; files for from_path are read
// there too. Each call is answered later, from the worker; so is rgba,
// whose pixels are encoded on workers as well.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <variant>

#include "result/result.hpp"
#include "shell/bridge/command_group.hpp"
#include "shell/bridge/page_call.hpp"
#include "shell/bridge/resource_table.hpp"
#include "shell/rgba_picture.hpp"

namespace shell {

// The largest picture a page may make: three million pixels (for example
// 2000 × 1500), about 11.4 MiB of RGBA, whose pixels still fit into one
// answer as base64 (kMaxReplySize).
inline constexpr std::uint64_t kMaxImagePixels = 3'000'000;
// The largest file from_path reads.
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{64} << 20;

// RGBA pixels, four bytes per pixel, row after row, no padding.
using RgbaImage = RgbaPicture;

// How many pictures are decoded at once, and how many calls (holding how
// many bytes) may wait for a decoder; a call beyond that is refused.
struct DecodeLimits {
    std::size_t at_once = 2;
    std::size_t waiting = 32;
    std::size_t waiting_bytes = std::size_t{64} << 20;
};

class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // Decodes one encoded picture (PNG, JPEG, ICO, whatever the backend
    // reads; of an animation its first frame) into RGBA. Fails with an
    // English text on bytes it cannot read, on pictures of more than
    // `max_pixels` (before decoding them) and on a decoder that passed the
    // backend's own bounds of time or memory. Called on worker threads, at
    // the same time from several; gives up soon once `stop` is set.
    virtual result::Result<RgbaImage, std::string> decode(std::span<const std::uint8_t> encoded,
                                                          std::uint64_t max_pixels, std::stop_token stop) const = 0;
};

// A page's picture. Its pixels are one immutable buffer that menu items and
// tray icons showing the picture share, and that holds their bytes against
// the page's document itself: they count once however many show them, and
// for as long as any does, also after the image's number was closed.
class ImageResource final : public Resource {
public:
    // Holds the pixels' bytes against the document of number `page` of the
    // web view (ResourceTable::current_page); fails with the budget's
    // message past it.
    static result::Result<std::shared_ptr<ImageResource>, std::string> held(const PageBudgets& budgets,
                                                                            std::string_view webview,
                                                                            std::uint64_t page, RgbaImage image);
    std::string_view kind() const override { return "an image"; }
    const RgbaImage& image() const { return *pixels_; }
    // The pixels, with their hold, for whatever is to show them.
    const std::shared_ptr<const RgbaImage>& pixels() const { return pixels_; }

private:
    explicit ImageResource(std::shared_ptr<const RgbaImage> pixels) : pixels_(std::move(pixels)) {}
    std::shared_ptr<const RgbaImage> pixels_;
};

// Pixels read back (rgba) go to the page as base64, megabytes of it, which
// is encoded on workers of their own, so that the main thread answers other
// calls meanwhile. A waiting call holds nothing but the picture it shares;
// past these many the call is refused.
inline constexpr DecodeLimits kEncodeLimits{2, 256, 0};

namespace detail {
class PictureQueue;
}

class ImageGroup final : public CommandGroup {
public:
    // Without a decoder, from_bytes and from_path are "not available here".
    ImageGroup(ResourceTable& resources, std::shared_ptr<const ImageDecoder> decoder, DecodeLimits limits = {});
    // Calls still waiting are rejected; running decodes are given up.
    ~ImageGroup() override;
    bool handle(std::string_view command, const PageCall& call) override;
    // The web view's document went (after ResourceTable::free_webview): the
    // calls of its pictures still waiting are rejected unrun, and decodes
    // under way for it are given up.
    void forget_webview(std::string_view webview);

private:
    bool decode_later(const PageCall& call, std::variant<Bytes, std::string> source);
    bool encode_later(const PageCall& call, std::shared_ptr<const ImageResource> image);

    ResourceTable& resources_;
    std::shared_ptr<const ImageDecoder> decoder_;
    DecodeLimits limits_;
    std::unique_ptr<detail::PictureQueue> queue_;
    std::unique_ptr<detail::PictureQueue> encoders_;  // after queue_: goes first
};

}  // namespace shell
