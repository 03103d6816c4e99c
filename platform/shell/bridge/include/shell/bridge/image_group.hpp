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

namespace shell {

// The largest picture a page may make: three million pixels (for example
// 2000 × 1500), about 11.4 MiB of RGBA, whose pixels still fit into one
// answer as base64 (kMaxReplySize).
inline constexpr std::uint64_t kMaxImagePixels = 3'000'000;
// The largest file from_path reads.
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{64} << 20;

// RGBA pixels, four bytes per pixel, row after row, no padding.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes rgba;
};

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

class ImageResource final : public Resource {
public:
    explicit ImageResource(RgbaImage image) : image_(std::move(image)) {}
    std::string_view kind() const override { return "an image"; }
    std::size_t bytes() const override { return image_.rgba.size(); }
    const RgbaImage& image() const { return image_; }

private:
    RgbaImage image_;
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
