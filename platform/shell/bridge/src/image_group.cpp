/*
 * Turns page requests into picture resources and back. "new" takes raw RGBA at once. "from_bytes"
 * and "from_path" queue a decode job. "rgba" queues a job on a second queue that answers the
 * pixels as bytes. "size" answers at once. Each picture is charged to the budget of the page that
 * asked and kept in the ResourceTable under that page number. A failed decode whose web view has
 * since moved to another page is answered as gone. forget_webview passes both queues the document
 * now shown.
 */
#include "shell/bridge/image_group.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "answering.hpp"
#include "picture_queue.hpp"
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

// Keeps a picture for the page of number `page` of the web view.
result::Result<ResourceId, std::string> keep_for_page(ResourceTable& resources, const std::string& webview,
                                                      std::uint64_t page, RgbaImage image) {
    // Charged to that page's budget before being added under that page number. A decode that ends
    // after the page changed passes the page it began for, not the current one.
    auto picture = ImageResource::held(resources.budgets(), webview, page, std::move(image));
    if (!picture) return result::err(std::move(picture).error());
    return resources.add_for_page(webview, page, std::move(picture).value());
}

bool keep(const PageCall& call, ResourceTable& resources, RgbaImage image) {
    const std::string& webview = call.caller().webview_label;
    // A synchronous caller keeps the picture for the page current at the time of the call.
    auto id = keep_for_page(resources, webview, resources.current_page(webview), std::move(image));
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
    // Each side is bounded on its own before the product is formed. With the product within
    // kMaxImagePixels, the byte count below is at most four times it.
    if (w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxImagePixels)
        return reject_with(call, command_error(call, pixel_limit_text()));
    // For example, 2 × 3 pixels need 24 bytes; 23 or 25 bytes are refused.
    if (rgba.value().size() != w * h * 4)
        return reject_with(call, command_error(call, "a picture of " + std::to_string(w) + " × " + std::to_string(h) +
                                                         " pixels needs " + std::to_string(w * h * 4) +
                                                         " bytes of RGBA, but " +
                                                         std::to_string(rgba.value().size()) + " were given."));
    return keep(call, resources,
                RgbaImage{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), std::move(rgba).value()});
}

// The whole of a regular file, at most kMaxImageFileBytes, read on a
// worker: a file of the kernel's (/proc) may claim no size and then take
// seconds to give its bytes. Opening without blocking keeps a named pipe
// from holding up the worker; fstat on the open file then refuses
// everything but a regular file.
result::Result<Bytes, std::string> read_picture_file(const std::string& path, const std::stop_token& stop) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return result::err("\"" + path + "\" cannot be opened: " + std::strerror(errno) + ".");
    // Closes fd on every return below, including the successful one.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) return result::err("\"" + path + "\" cannot be read: " + std::strerror(errno) + ".");
    if (!S_ISREG(facts.st_mode)) return result::err("\"" + path + "\" is not a regular file.");
    // The reported size only refuses early; the read loop applies the bound again to the bytes
    // actually received.
    if (static_cast<std::uint64_t>(facts.st_size) > kMaxImageFileBytes)
        return result::err("\"" + path + "\" is larger than " + std::to_string(kMaxImageFileBytes >> 20) + " MiB.");
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        // Checked before each read of up to 64 KiB, so a job that is given up ends between chunks.
        if (stop.stop_requested()) return result::err(std::string("reading was given up."));
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried, not reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return result::err("\"" + path + "\" cannot be read: " + std::strerror(errno) + ".");
        // End of file returns what was gathered, which is empty for an empty file; the decoder
        // then judges it.
        if (got == 0) return bytes;
        // Checked before appending, so bytes never grows past kMaxImageFileBytes.
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxImageFileBytes)
            return result::err("\"" + path + "\" grew past " + std::to_string(kMaxImageFileBytes >> 20) + " MiB.");
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

// Who asked for a picture: where its answer goes, and which page of which
// web view is to keep it.
struct Asker {
    // Copied into each job, so the job can answer after handle has already returned true.
    Answer answer;
    std::string command;
    // The web view and its page number at the time of the request.
    detail::PictureDocument document;

    void reject(const std::string& text) const { answer.reject("Command " + command + ": " + text); }
    void reject_gone() const { reject(page_gone_message() + "."); }
    // A decode stopped because its page went says that, not how it stopped.
    void fail(const ResourceTable& resources, const std::string& text) const {
        // When the web view's current page differs from the recorded one, the failure is answered
        // as page gone, whatever the decoder said.
        if (resources.current_page(document.webview) != document.page) return reject_gone();
        reject(text);
    }
};

void decode_and_keep(const Asker& asker, std::span<const std::uint8_t> encoded, const ImageDecoder& decoder,
                     ResourceTable& resources, const std::stop_token& stop) {
    auto image = decoder.decode(encoded, kMaxImagePixels, stop);
    if (!image) return asker.fail(resources, image.error());
    auto id = keep_for_page(resources, asker.document.webview, asker.document.page, std::move(image).value());
    // A failure to keep is answered with its own text; keep_for_page already worked against the
    // recorded page.
    if (!id) return asker.reject(id.error() + ".");
    asker.answer.resolve(compact_json(id.value()));
}

std::string queue_full_text(const DecodeLimits& limits) {
    return "too many pictures are being decoded (at most " + std::to_string(limits.at_once) + " at once and " +
           std::to_string(limits.waiting) + " waiting, with at most " + byte_amount(limits.waiting_bytes) +
           "); try again later.";
}

std::string encoders_full_text() {
    return "too many pictures are being read out (at most " + std::to_string(kEncodeLimits.at_once) +
           " at once and " + std::to_string(kEncodeLimits.waiting) + " waiting); try again later.";
}

}  // namespace

result::Result<std::shared_ptr<ImageResource>, std::string> ImageResource::held(const PageBudgets& budgets,
                                                                               std::string_view webview,
                                                                               std::uint64_t page, RgbaImage image) {
    // The hold is sized to the RGBA byte count; for example, 4 × 4 pixels hold 64 bytes.
    auto hold = budgets.hold_for_page(webview, page, image.rgba.size());
    if (!hold) return result::err(std::move(hold).error());
    struct Held {
        RgbaImage image;
        BudgetHold hold;
    };
    // The image and its hold live in one const block. The aliasing pointer below points at the
    // image but shares ownership of the whole block.
    auto held = std::make_shared<const Held>(Held{std::move(image), std::move(hold).value()});
    // Whoever shares the pixels keeps their hold alive with them.
    std::shared_ptr<const RgbaImage> pixels(held, &held->image);
    return std::shared_ptr<ImageResource>(new ImageResource(std::move(pixels)));
}

// Decodes go through a queue sized by the given limits, and reading out pixels goes through a
// second queue sized by kEncodeLimits.
ImageGroup::ImageGroup(ResourceTable& resources, std::shared_ptr<const ImageDecoder> decoder, DecodeLimits limits)
    : resources_(resources),
      decoder_(std::move(decoder)),
      limits_(limits),
      queue_(std::make_unique<detail::PictureQueue>(limits)),
      encoders_(std::make_unique<detail::PictureQueue>(kEncodeLimits)) {}

ImageGroup::~ImageGroup() = default;

bool ImageGroup::decode_later(const PageCall& call, std::variant<Bytes, std::string> source) {
    const std::string& webview = call.caller().webview_label;
    Asker asker{call.answer(), call.command(), {webview, resources_.current_page(webview)}};
    detail::PictureQueue::Job job;
    job.document = asker.document;
    // A path counts as 0 bytes toward the queue, since the file is read only inside the job.
    job.bytes = std::holds_alternative<Bytes>(source) ? std::get<Bytes>(source).size() : 0;
    // The decoder is captured as a shared_ptr copy, so each job holds its own reference to it.
    job.run = [asker, source = std::move(source), decoder = decoder_, &resources = resources_](std::stop_token stop) {
        if (const auto* path = std::get_if<std::string>(&source)) {
            auto read = read_picture_file(*path, stop);
            if (!read) return asker.fail(resources, read.error());
            return decode_and_keep(asker, read.value(), *decoder, resources, stop);
        }
        decode_and_keep(asker, std::get<Bytes>(source), *decoder, resources, stop);
    };
    // The queue calls refuse for a job it will not run, and the job is answered as page gone.
    job.refuse = [asker] { asker.reject_gone(); };
    // On success the job answers later, so true is returned without answering now.
    if (!queue_->submit(std::move(job))) return reject_with(call, command_error(call, queue_full_text(limits_)));
    return true;
}

void ImageGroup::forget_webview(std::string_view webview) {
    // The page current at the time of the call marks which queued jobs belong to earlier
    // documents.
    const detail::PictureDocument shown{std::string(webview), resources_.current_page(webview)};
    queue_->documents_gone_before(shown);
    encoders_->documents_gone_before(shown);
}

// The pixels are shared with the job, not copied: a page that closes the
// picture meanwhile still gets the pixels it asked for.
bool ImageGroup::encode_later(const PageCall& call, std::shared_ptr<const ImageResource> image) {
    const std::string& webview = call.caller().webview_label;
    Asker asker{call.answer(), call.command(), {webview, resources_.current_page(webview)}};
    detail::PictureQueue::Job job;
    job.document = asker.document;
    // The job ignores the stop token; it answers with the shared pixels as bytes.
    job.run = [answer = call.answer(), pixels = image->pixels()](std::stop_token) {
        answer.resolve_bytes(pixels->rgba);
    };
    job.refuse = [asker] { asker.reject_gone(); };
    if (!encoders_->submit(std::move(job))) return reject_with(call, command_error(call, encoders_full_text()));
    return true;
}

bool ImageGroup::handle(std::string_view command, const PageCall& call) {
    if (command == "new") return from_pixels(call, resources_);
    if (command == "from_bytes" || command == "from_path") {
        // Without a decoder, both decoding commands are answered as not available.
        if (!decoder_) return reject_with(call, not_available_message(call.command()));
        if (command == "from_path") {
            auto path = argument<std::string>(call, "path");
            if (!path) return reject_with(call, path.error());
            return decode_later(call, std::move(path).value());
        }
        // Raw bytes as the whole payload, or base64 under "bytes".
        if (const auto* raw = std::get_if<Bytes>(&call.payload())) return decode_later(call, *raw);
        auto bytes = argument<Bytes>(call, "bytes");
        if (!bytes) return reject_with(call, bytes.error());
        return decode_later(call, std::move(bytes).value());
    }
    // Only "rgba" and "size" remain; other commands return false before any argument is read.
    if (command != "rgba" && command != "size") return false;
    auto image = resource_argument<ImageResource>(call, resources_, "rid", "an image");
    if (!image) return reject_with(call, image.error());
    if (command == "rgba") return encode_later(call, std::move(image).value());
    const RgbaImage& picture = image.value()->image();
    // Size is answered at once as {"width": …, "height": …}, with no queue involved.
    return resolve_with(call, {{"width", picture.width}, {"height", picture.height}});
}

}  // namespace shell
