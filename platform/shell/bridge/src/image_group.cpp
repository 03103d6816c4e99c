#include "shell/bridge/image_group.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "answering.hpp"
#include "shell/bridge/arguments.hpp"
#include "shell/bridge/resources_group.hpp"

namespace shell {
namespace {

using detail::command_error;
using detail::reject_with;
using detail::resolve_with;

std::string pixel_limit_text() {
    return "a picture may have at most " + std::to_string(kMaxImagePixels) + " pixels.";
}

bool keep(const PageCall& call, ResourceTable& resources, RgbaImage image) {
    auto id = resources.add(call.caller().webview_label, std::make_shared<ImageResource>(std::move(image)));
    if (!id) return reject_with(call, command_error(call, id.error() + "."));
    return resolve_with(call, id.value());
}

// A picture from raw pixels: the length must be width × height × 4.
bool from_pixels(const PageCall& call, ResourceTable& resources) {
    auto rgba = argument<Bytes>(call, "rgba");
    if (!rgba) return reject_with(call, rgba.error());
    auto width = argument<std::uint64_t>(call, "width");
    if (!width) return reject_with(call, width.error());
    auto height = argument<std::uint64_t>(call, "height");
    if (!height) return reject_with(call, height.error());
    const std::uint64_t w = width.value(), h = height.value();
    if (w == 0 || h == 0) return reject_with(call, command_error(call, "width and height must be at least 1."));
    if (w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxImagePixels)
        return reject_with(call, command_error(call, pixel_limit_text()));
    if (rgba.value().size() != w * h * 4)
        return reject_with(call, command_error(call, "a picture of " + std::to_string(w) + " × " + std::to_string(h) +
                                                         " pixels needs " + std::to_string(w * h * 4) +
                                                         " bytes of RGBA, but " +
                                                         std::to_string(rgba.value().size()) + " were given."));
    return keep(call, resources,
                RgbaImage{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), std::move(rgba).value()});
}

// The whole of a regular file, at most kMaxImageFileBytes. Opening without
// blocking keeps a named pipe from holding up the main thread; fstat on
// the open file then refuses everything but a regular file.
result::Result<Bytes, std::string> read_picture_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return result::err("\"" + path + "\" cannot be opened: " + std::strerror(errno) + ".");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) return result::err("\"" + path + "\" cannot be read: " + std::strerror(errno) + ".");
    if (!S_ISREG(facts.st_mode)) return result::err("\"" + path + "\" is not a regular file.");
    if (static_cast<std::uint64_t>(facts.st_size) > kMaxImageFileBytes)
        return result::err("\"" + path + "\" is larger than " + std::to_string(kMaxImageFileBytes >> 20) + " MiB.");
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return result::err("\"" + path + "\" cannot be read: " + std::strerror(errno) + ".");
        if (got == 0) return bytes;
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxImageFileBytes)
            return result::err("\"" + path + "\" grew past " + std::to_string(kMaxImageFileBytes >> 20) + " MiB.");
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

}  // namespace

bool ImageGroup::decode_and_keep(const PageCall& call, std::span<const std::uint8_t> encoded) {
    auto image = decoder_->decode(encoded, kMaxImagePixels);
    if (!image) return reject_with(call, command_error(call, image.error()));
    return keep(call, resources_, std::move(image).value());
}

bool ImageGroup::handle(std::string_view command, const PageCall& call) {
    if (command == "new") return from_pixels(call, resources_);
    if (command == "from_bytes" || command == "from_path") {
        if (!decoder_) return reject_with(call, not_available_message(call.command()));
        if (command == "from_path") {
            auto path = argument<std::string>(call, "path");
            if (!path) return reject_with(call, path.error());
            auto bytes = read_picture_file(path.value());
            if (!bytes) return reject_with(call, command_error(call, bytes.error()));
            return decode_and_keep(call, bytes.value());
        }
        // Raw bytes as the whole payload, or base64 under "bytes".
        if (const auto* raw = std::get_if<Bytes>(&call.payload())) return decode_and_keep(call, *raw);
        auto bytes = argument<Bytes>(call, "bytes");
        if (!bytes) return reject_with(call, bytes.error());
        return decode_and_keep(call, bytes.value());
    }
    if (command != "rgba" && command != "size") return false;
    auto image = resource_argument<ImageResource>(call, resources_, "rid", "an image");
    if (!image) return reject_with(call, image.error());
    const RgbaImage& picture = image.value()->image();
    if (command == "size") return resolve_with(call, {{"width", picture.width}, {"height", picture.height}});
    call.answer().resolve_bytes(picture.rgba);
    return true;
}

}  // namespace shell
