// The image, menu and resources groups through the bridge, as a page calls
// them: what they answer, what they refuse, and that a page's resources are
// its own and go with its document.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <condition_variable>
#include <mutex>

#include "shell/bridge/bridge.hpp"
#include "shell/bridge/request.hpp"
#include "support.hpp"

namespace shell {
namespace {

using nlohmann::json;

// Reads a made-up format, "PIX" + width + height (one byte each) + RGBA,
// which is all these tests need of a decoder.
class TinyDecoder final : public ImageDecoder {
public:
    // Decodes the PIX layout and refuses anything shorter than its five-byte header. The pixel
    // count is compared with max_pixels in 64 bits before the length is checked, so an oversized
    // picture is reported as too large even when its bytes are also short. The stop token is
    // ignored.
    result::Result<RgbaImage, std::string> decode(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels,
                                                  std::stop_token) const override {
        if (bytes.size() < 5 || bytes[0] != 'P' || bytes[1] != 'I' || bytes[2] != 'X')
            return result::err(std::string("the bytes are no picture that can be read."));
        RgbaImage image{bytes[3], bytes[4], Bytes(bytes.begin() + 5, bytes.end())};
        if (std::uint64_t{image.width} * image.height > max_pixels) return result::err(std::string("too large."));
        if (image.rgba.size() != std::size_t{image.width} * image.height * 4)
            return result::err(std::string("the picture is cut short."));
        return image;
    }
};

// Waits until `replies` has `count` replies, or a minute has passed (a
// fault then shows as a missing reply, not as a hang).
void wait_for_replies(const test::Replies& replies, std::size_t count) {
    // The deadline is fixed once, before the loop, and each pass sleeps one millisecond between
    // checks of count().
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (replies.count() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The one answer of a call sent without waiting, awaited; null if none came.
json awaited(const test::Replies& replies) {
    wait_for_replies(replies, 1);
    EXPECT_EQ(replies.count(), 1u);
    // Anything other than exactly one reply yields a null json, so the caller's comparison with
    // the expected answer fails as well as the count check.
    return replies.count() == 1 ? replies.all()[0] : json();
}

// The answer a from_bytes call gets when its web view's document was forgotten before the decoded
// picture could be kept. The reload tests below expect it both for decodes that were running and
// for calls that were still waiting.
const std::string kPageGone = "Command plugin:image|from_bytes: the page that asked for it has gone.";

// Holds every decode until it is opened, and gives up when asked to: a
// decoder that takes as long as a test needs. It notes which pictures
// reached it, by their first byte.
class GateDecoder final : public ImageDecoder {
public:
    // Counts the start and notes the first byte under the lock, wakes any started() waiter, then
    // blocks until open() or a stop request. A stop before opening yields "given up.", which the
    // closing test expects. Otherwise every picture becomes 1 × 1 with four bytes of 5, whatever
    // was sent.
    result::Result<RgbaImage, std::string> decode(std::span<const std::uint8_t> encoded, std::uint64_t,
                                                  std::stop_token stop) const override {
        std::unique_lock lock(mutex_);
        ++started_;
        if (!encoded.empty()) seen_.push_back(encoded[0]);
        changed_.notify_all();
        if (!changed_.wait(lock, stop, [&] { return open_; })) return result::err(std::string("given up."));
        return RgbaImage{1, 1, Bytes(4, 5)};
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until `count` decodes have started; false after a minute.
    bool started(std::size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return started_ >= count; });
    }
    std::vector<std::uint8_t> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    // These members are mutable because the const decode and started record into them. open_
    // changes only through the non-const open().
    mutable std::mutex mutex_;
    // condition_variable_any is used because the wait in decode takes a stop_token.
    mutable std::condition_variable_any changed_;
    mutable std::size_t started_ = 0;
    mutable std::vector<std::uint8_t> seen_;
    bool open_ = false;
};

class RecordingPresenter final : public MenuPresenter {
public:
    // Stores the shown menu in bar, so tests can later read what the bar holds.
    Status show_as_menu_bar(const Menu& menu) override {
        bar = menu;
        return result::ok_unit;
    }
    // Clears bar and counts each restore. The menu bar tests compare this count with the number of
    // documents that gave up a bar.
    Status restore_app_menu() override {
        bar.reset();
        ++restored;
        return result::ok_unit;
    }
    Status popup(std::string_view window, const Menu& menu, std::optional<ViewPoint> at) override {
        // Records only the window, the number of top-level entries and the position. An empty
        // position is what a popup without one arrives as.
        popups.push_back({std::string(window), menu.items().size(), at});
        return result::ok_unit;
    }
    struct Popup {
        std::string window;
        std::size_t entries;
        std::optional<ViewPoint> at;
    };
    std::optional<Menu> bar;  // none: the application's own menu is shown
    int restored = 0;
    std::vector<Popup> popups;
};

// Builds a PIX picture for TinyDecoder: the header, then width × height × 4 bytes all set to fill.
// For example, (3, 2, 9) gives 5 + 24 = 29 bytes.
Bytes tiny_picture(std::uint8_t width, std::uint8_t height, std::uint8_t fill) {
    Bytes bytes{'P', 'I', 'X', width, height};
    bytes.resize(5 + std::size_t{width} * height * 4, fill);
    return bytes;
}

std::string base64(const Bytes& bytes) { return encode_base64(bytes); }

class PageResourcesTest : public ::testing::Test {
protected:
    // Every test starts with at most 50 resources and 1 << 20 bytes (1 MiB) per page, the bounds
    // that the limit test's refusal texts name.
    PageResourcesTest() { rebuild(ResourceLimits{50, std::size_t{1} << 20}); }

    // Builds a new bridge whose manifest grants the image, menu, resources and app commands listed
    // here. Each test can swap the decoder, the decode limits and the resource limits. The same
    // sink_ and presenter_ go to every new bridge. The old bridge is destroyed only when the new
    // one replaces it in bridge_.
    void rebuild(ResourceLimits limits, std::shared_ptr<const ImageDecoder> decoder = std::make_shared<TinyDecoder>(),
                 DecodeLimits decode_limits = {}) {
        ManifestTable table;
        table[kAppManifest] = Manifest{};
        table["core:image"] = test::group_manifest({"new", "from_bytes", "from_path", "rgba", "size"}, {});
        table["core:menu"] = test::group_manifest(
            {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
             "create_default", "set_as_app_menu", "set_as_window_menu", "set_as_help_menu_for_nsapp",
             "set_as_windows_menu_for_nsapp", "text", "set_text", "is_enabled", "set_enabled", "is_checked",
             "set_checked", "set_accelerator", "set_icon"},
            {});
        table["core:resources"] = test::group_manifest({"close"}, {});
        table["core:app"] = test::group_manifest({"register_listener"}, {});
        BridgeSetup setup = test::granting_setup(table, sink_);
        setup.images = std::move(decoder);
        setup.decode_limits = decode_limits;
        setup.menus = presenter_;
        setup.resource_limits = limits;
        bridge_ = std::make_unique<Bridge>(std::move(setup));
    }

    static Caller from(std::string webview) {
        // Every caller has the same origin and address. Only the web view's name differs, and it
        // fills both of the first two fields.
        return {webview, webview, "https://studio.example",
                std::make_shared<test::FixedAddress>(std::string("https://studio.example/")), std::nullopt};
    }

    // Pictures are answered from a worker thread, later: the reply is
    // awaited (it never comes twice, so the first is the only one).
    json reply(const std::string& text, const std::string& webview = "haupt") {
        test::Replies replies;
        bridge_->receive(text, from(webview), replies.collect());
        return awaited(replies);
    }

    json send(const std::string& command, json payload = json::object(), const std::string& webview = "haupt") {
        // Every request carries id 1, which is why failed() builds its expected answer with id 1.
        return reply(compact_json({{"id", 1}, {"cmd", command}, {"payload", std::move(payload)}}), webview);
    }

    // Sends without waiting for the answer.
    std::shared_ptr<test::Replies> start(const std::string& command, json payload = json::object(),
                                         const std::string& webview = "haupt") {
        // The collector is shared, so the test can keep and read it after this returns while the
        // answer may still come later from a worker.
        auto replies = std::make_shared<test::Replies>();
        bridge_->receive(compact_json({{"id", 1}, {"cmd", command}, {"payload", std::move(payload)}}), from(webview),
                         replies->collect());
        return replies;
    }

    // The value of a call that must succeed.
    json value(const std::string& command, json payload = json::object(), const std::string& webview = "haupt") {
        json answer = send(command, std::move(payload), webview);
        // A failed call is reported with the whole answer. Its missing value then reads as null
        // through the non-const operator[].
        EXPECT_EQ(answer["ok"], true) << command << ": " << answer;
        return answer["value"];
    }

    ResourceId make(json payload, const std::string& webview = "haupt") {
        // Creates a menu resource of the payload's kind and returns the page-local number from the
        // answer's rid.
        return value("plugin:menu|new", std::move(payload), webview)["rid"].get<ResourceId>();
    }

    // The form of every refusal in these tests: id 1, ok false, and the error.
    static json failed(json error) { return {{"id", 1}, {"ok", false}, {"error", std::move(error)}}; }

    std::shared_ptr<test::RecordingSink> sink_ = std::make_shared<test::RecordingSink>();
    std::shared_ptr<RecordingPresenter> presenter_ = std::make_shared<RecordingPresenter>();
    std::unique_ptr<Bridge> bridge_;
};

// A 2 × 1 picture takes 2 × 1 × 4 = 8 bytes of RGBA. The rgba command answers them as base64 in a
// top-level bytes field beside ok, not in a value.
TEST_F(PageResourcesTest, AnImageFromPixelsAnswersItsSizeAndItsExactPixelsAsRawBytes) {
    const Bytes pixels{1, 2, 3, 4, 250, 251, 252, 253};
    json id = value("plugin:image|new", {{"rgba", base64(pixels)}, {"width", 2}, {"height", 1}});
    EXPECT_EQ(value("plugin:image|size", {{"rid", id}}), json({{"width", 2}, {"height", 1}}));
    json raw = send("plugin:image|rgba", {{"rid", id}});
    EXPECT_EQ(raw, json({{"id", 1}, {"ok", true}, {"bytes", base64(pixels)}}));
    EXPECT_EQ(decode_base64(raw["bytes"].get<std::string>()), pixels);
}

// The bridge is rebuilt with default ResourceLimits in place of the fixture's 50 resources and 1
// MiB. 2000 × 1500 is 3,000,000 pixels, the most a picture may have, so its RGBA is 12,000,000
// bytes, all returned in one bytes field.
TEST_F(PageResourcesTest, TheLargestPictureStillComesBackInOneAnswer) {
    rebuild(ResourceLimits{});
    const Bytes pixels(kMaxImagePixels * 4, 7);
    json id = value("plugin:image|new", {{"rgba", base64(pixels)}, {"width", 2000}, {"height", 1500}});
    json answer = send("plugin:image|rgba", {{"rid", id}});
    // Only the first 200 characters are printed on failure, since the whole answer can run to
    // megabytes.
    ASSERT_TRUE(answer.contains("bytes")) << answer.dump().substr(0, 200);
    EXPECT_EQ(decode_base64(answer["bytes"].get<std::string>())->size(), pixels.size());
}

// Holds every reply on the thread that sends it until opened, and tells
// which threads those were.
class HeldReplies {
public:
    // The sinks run on workers, which may still be on their way out of a
    // held reply when a test ends: let them through before going.
    ~HeldReplies() {
        // After opening, the destructor waits until texts_ has caught up with threads_, that is,
        // until every thread that entered the sink has left it, for at most a minute.
        open();
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::minutes(1), [&] { return texts_.size() >= threads_.size(); });
    }

    std::function<void(std::string)> sink() {
        // Each call notes its thread on entry and wakes arrived(), then waits up to a minute for
        // open() before storing the text. While held, the reply stays on the thread that sent it.
        return [this](std::string text) {
            std::unique_lock lock(mutex_);
            threads_.push_back(std::this_thread::get_id());
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::minutes(1), [&] { return open_; });
            texts_.push_back(std::move(text));
            changed_.notify_all();
        };
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until `count` replies have reached the sink (held or not).
    bool arrived(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return threads_.size() >= count; });
    }
    // Counts only replies that have left the hold, unlike arrived(), which also counts those still
    // waiting.
    bool passed(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return texts_.size() >= count; });
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    std::vector<std::string> texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread::id> threads_;
    std::vector<std::string> texts_;
    bool open_ = false;
};

// The request uses id 4, and its 12 bytes make a 3 × 1 picture.
TEST_F(PageResourcesTest, PixelsAreEncodedOnAWorkerWhileTheCallersThreadAnswersOtherCalls) {
    const Bytes pixels{9, 8, 7, 6, 5, 4, 3, 2, 255, 0, 128, 64};
    const json id = value("plugin:image|new", {{"rgba", base64(pixels)}, {"width", 3}, {"height", 1}});
    HeldReplies held;
    bridge_->receive(compact_json({{"id", 4}, {"cmd", "plugin:image|rgba"}, {"payload", {{"rid", id}}}}),
                     from("haupt"), held.sink());
    // Once the reply text has reached the sink, its sending thread is blocked there. The size and
    // close calls below are answered on the test's thread in the meantime.
    ASSERT_TRUE(held.arrived(1));
    // The reply is held on its thread, and this one still answers; the
    // picture may even go, the pixels asked for still come.
    EXPECT_EQ(value("plugin:image|size", {{"rid", id}}), json({{"width", 3}, {"height", 1}}));
    EXPECT_EQ(value("plugin:resources|close", {{"rid", id}}), nullptr);
    held.open();
    ASSERT_TRUE(held.passed(1));
    // The reply came from a thread other than the test's own.
    EXPECT_NE(held.threads().at(0), std::this_thread::get_id());
    EXPECT_EQ(json::parse(held.texts().at(0)), json({{"id", 4}, {"ok", true}, {"bytes", base64(pixels)}}));
}

// By the refusal text, kEncodeLimits allows 2 encodes at once and 256 waiting. The busy encodes
// are held in their sink, so the waiting places can be filled exactly.
TEST_F(PageResourcesTest, ThePicturesWaitingToBeReadOutAreBounded) {
    const json id = value("plugin:image|new", {{"rgba", base64(Bytes(4, 1))}, {"width", 1}, {"height", 1}});
    const std::string request =
        compact_json({{"id", 1}, {"cmd", "plugin:image|rgba"}, {"payload", {{"rid", id}}}});
    HeldReplies held;
    for (std::size_t i = 0; i < kEncodeLimits.at_once; ++i) bridge_->receive(request, from("haupt"), held.sink());
    ASSERT_TRUE(held.arrived(kEncodeLimits.at_once));  // every encoder is busy now
    test::Replies waiting;
    for (std::size_t i = 0; i < kEncodeLimits.waiting; ++i) bridge_->receive(request, from("haupt"), waiting.collect());
    // With both encoders held and every waiting place taken, one more call is refused at once
    // rather than queued.
    EXPECT_EQ(send("plugin:image|rgba", {{"rid", id}}),
              failed("Command plugin:image|rgba: too many pictures are being read out (at most 2 at once and 256 "
                     "waiting); try again later."));
    held.open();
    // Opening the hold frees the encoders, and each queued call then gets the picture's four bytes
    // of 1.
    wait_for_replies(waiting, kEncodeLimits.waiting);
    ASSERT_EQ(waiting.count(), kEncodeLimits.waiting);
    for (const json& answer : waiting.all()) EXPECT_EQ(answer["bytes"], base64(Bytes(4, 1)));
}

TEST_F(PageResourcesTest, EncodedPicturesComeThroughTheDecoderFromBytesOrAFile) {
    const Bytes encoded = tiny_picture(3, 2, 9);
    // This request sends the encoded bytes as a top-level bytes field with no payload, and the
    // size read back is the decoder's 3 × 2.
    json id = reply(compact_json({{"id", 1}, {"cmd", "plugin:image|from_bytes"}, {"bytes", base64(encoded)}}))["value"];
    EXPECT_EQ(value("plugin:image|size", {{"rid", id}}), json({{"width", 3}, {"height", 2}}));

    // The folder is named by the process id under the temp directory and removed at the end of the
    // test.
    auto folder = std::filesystem::temp_directory_path() / ("quelm-image-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        // The stream sits in its own block, so it is flushed and closed before from_path opens the
        // file.
        std::ofstream out(folder / "bild.pix", std::ios::binary);
        out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    }
    json from_file = value("plugin:image|from_path", {{"path", (folder / "bild.pix").string()}});
    json pixels = send("plugin:image|rgba", {{"rid", from_file}});
    // The file decodes to 3 × 2 pixels, whose RGBA is 24 bytes of the fill value 9.
    EXPECT_EQ(decode_base64(pixels["bytes"].get<std::string>()), Bytes(24, 9));
    std::filesystem::remove_all(folder);
}

TEST_F(PageResourcesTest, WhileAPictureIsDecodedOtherCallsAreAnsweredAndTheWaitingIsBounded) {
    auto gate = std::make_shared<GateDecoder>();
    // DecodeLimits{1, 1, 100} allows one decode at once, one waiting and, by the refusal text, 100
    // bytes. Each picture here is 10 bytes.
    rebuild(ResourceLimits{}, gate, DecodeLimits{1, 1, 100});
    const json picture = {{"bytes", base64(Bytes(10))}};
    auto running = start("plugin:image|from_bytes", picture);
    ASSERT_TRUE(gate->started(1));
    // The second call finds the only decoder busy and takes the single waiting place.
    auto waiting = start("plugin:image|from_bytes", picture);
    const std::string full =
        "too many pictures are being decoded (at most 1 at once and 1 waiting, with at most 100 bytes); "
        "try again later.";
    EXPECT_EQ(send("plugin:image|from_bytes", picture), failed("Command plugin:image|from_bytes: " + full));
    // from_path is refused by the full queue with the same text, not for its missing path.
    EXPECT_EQ(send("plugin:image|from_path", {{"path", "/nirgends"}}),
              failed("Command plugin:image|from_path: " + full));
    // Answered while the decoder still holds the first picture.
    EXPECT_EQ(value("plugin:image|new", {{"rgba", base64(Bytes(4))}, {"width", 1}, {"height", 1}}).is_number(), true);
    // Neither queued call has been answered while the gate is shut.
    EXPECT_EQ(running->count() + waiting->count(), 0u);

    // Once the gate opens, both calls are answered, each with an image number whose size is the
    // gate decoder's 1 × 1.
    gate->open();
    wait_for_replies(*running, 1);
    wait_for_replies(*waiting, 1);
    for (const auto& replies : {running, waiting}) {
        ASSERT_EQ(replies->count(), 1u);
        const json answer = replies->all()[0];
        ASSERT_EQ(answer["ok"], true) << answer;
        EXPECT_EQ(value("plugin:image|size", {{"rid", answer["value"]}}), json({{"width", 1}, {"height", 1}}));
    }
}

TEST_F(PageResourcesTest, TheBytesThatMayWaitAreBounded) {
    auto gate = std::make_shared<GateDecoder>();
    // With DecodeLimits{1, 10, 100}, the running 1000-byte picture does not count against the 100
    // waiting bytes. The first 60-byte picture waits. A second would bring the waiting bytes to
    // 120, so it is refused although only one of the ten places is taken.
    rebuild(ResourceLimits{}, gate, DecodeLimits{1, 10, 100});
    auto running = start("plugin:image|from_bytes", {{"bytes", base64(Bytes(1000))}});  // starts: waits not
    ASSERT_TRUE(gate->started(1));
    auto small = start("plugin:image|from_bytes", {{"bytes", base64(Bytes(60))}});
    EXPECT_EQ(small->count(), 0u);
    const json refused = send("plugin:image|from_bytes", {{"bytes", base64(Bytes(60))}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_NE(refused["error"].get<std::string>().find("too many pictures are being decoded"), std::string::npos)
        << refused;
    gate->open();
    wait_for_replies(*small, 1);
    EXPECT_EQ(small->all().at(0)["ok"], true);
}

// The decode finishes only after the web view was forgotten. Its result is answered as page gone
// and is not stored, so haupt holds no resources afterwards.
TEST_F(PageResourcesTest, APictureDecodedAfterItsPageWentIsNotKeptForTheNextPage) {
    auto gate = std::make_shared<GateDecoder>();
    rebuild(ResourceLimits{}, gate);
    auto old_page = start("plugin:image|from_bytes", {{"bytes", base64(Bytes(10))}});
    ASSERT_TRUE(gate->started(1));
    bridge_->forget_webview("haupt");  // a reload
    gate->open();
    EXPECT_EQ(awaited(*old_page), failed(kPageGone));
    EXPECT_EQ(bridge_->resources().count("haupt"), 0u);
    // The next page's own pictures are kept.
    EXPECT_EQ(value("plugin:image|from_bytes", {{"bytes", base64(Bytes(10))}}).is_number(), true);
}

// Pictures for the gate decoder, told apart by their first byte.
json named_picture(std::uint8_t name) { return {{"bytes", base64(Bytes(10, name))}}; }
// Page p's i-th picture is named p × 10 + i, so page 2's fourth picture is 23. Pages 1 to 3 give
// 10 to 39, all different from the fresh 99.
std::uint8_t picture_name(std::uint8_t page, std::uint8_t i) { return static_cast<std::uint8_t>(page * 10 + i); }

TEST_F(PageResourcesTest, AReloadedPagesPictureIsDecodedNextNotAfterTheGonePagesPictures) {
    auto gate = std::make_shared<GateDecoder>();
    // DecodeLimits{2, 32, 1000} lets two pictures decode at once. Each page's eight waiting
    // 10-byte pictures fit well within the 32 places and 1000 bytes.
    rebuild(ResourceLimits{}, gate, DecodeLimits{2, 32, 1000});
    // Three documents in turn each leave ten pictures that would take long:
    // two being decoded, eight waiting.
    std::vector<std::uint8_t> decoded;
    for (std::uint8_t page = 1; page <= 3; ++page) {
        SCOPED_TRACE(int{page});
        std::vector<std::shared_ptr<test::Replies>> calls;
        for (std::uint8_t i = 0; i < 10; ++i)
            calls.push_back(start("plugin:image|from_bytes", named_picture(picture_name(page, i))));
        // Two more decodes must start for each page, which requires the previous page's two
        // decoders to have been stopped.
        ASSERT_TRUE(gate->started(decoded.size() + 2));
        // Only pictures 0 and 1 of each page reach the decoder. The other eight never run.
        decoded.insert(decoded.end(), {picture_name(page, 0), picture_name(page, 1)});
        bridge_->forget_webview("haupt");  // a reload
        // The waiting ones are answered by the reload itself, unrun.
        for (std::size_t i = 2; i < calls.size(); ++i) EXPECT_EQ(calls[i]->all(), std::vector{failed(kPageGone)}) << i;
        // The running ones are stopped.
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(awaited(*calls[i]), failed(kPageGone)) << i;
    }
    // The gate is still shut: only a decoder free of the old pages' work can
    // take the new page's small picture.
    auto fresh = start("plugin:image|from_bytes", named_picture(99));
    // After three reloads, six old pictures have reached the decoder. The fresh one makes seven,
    // and it can start only if both decode places were given back.
    ASSERT_TRUE(gate->started(decoded.size() + 1));
    auto seen = gate->seen();
    ASSERT_EQ(seen.size(), decoded.size() + 1);
    EXPECT_EQ(seen.back(), 99);
    seen.pop_back();
    std::sort(seen.begin(), seen.end());  // the two workers of a page start in either order
    EXPECT_EQ(seen, decoded);
    gate->open();
    EXPECT_EQ(awaited(*fresh)["ok"], true);
    // The fresh page keeps exactly one resource, its decoded picture.
    EXPECT_EQ(bridge_->resources().count("haupt"), 1u);
}

TEST_F(PageResourcesTest, AReloadLeavesTheOtherWebViewsPicturesWaiting) {
    auto gate = std::make_shared<GateDecoder>();
    // With DecodeLimits{1, 5, 1000}, haupt's picture takes the only decoder and neben's waits
    // behind it.
    rebuild(ResourceLimits{}, gate, DecodeLimits{1, 5, 1000});
    auto reloaded = start("plugin:image|from_bytes", named_picture(1));
    ASSERT_TRUE(gate->started(1));
    auto beside = start("plugin:image|from_bytes", named_picture(2), "neben");
    bridge_->forget_webview("haupt");
    EXPECT_EQ(awaited(*reloaded), failed(kPageGone));
    // Stopping haupt's decode frees the decoder, so neben's picture is the second to start, in
    // that order.
    ASSERT_TRUE(gate->started(2));
    EXPECT_EQ(gate->seen(), (std::vector<std::uint8_t>{1, 2}));
    // neben's call stays unanswered until the gate opens, and then its picture is kept.
    EXPECT_EQ(beside->count(), 0u);
    gate->open();
    EXPECT_EQ(awaited(*beside)["ok"], true);
    EXPECT_EQ(bridge_->resources().count("neben"), 1u);
}

TEST_F(PageResourcesTest, ClosingGivesUpRunningDecodesAndAnswersWaitingCalls) {
    auto gate = std::make_shared<GateDecoder>();
    rebuild(ResourceLimits{}, gate, DecodeLimits{1, 5, 1000});
    auto running = start("plugin:image|from_bytes", {{"bytes", base64(Bytes(10))}});
    ASSERT_TRUE(gate->started(1));
    auto waiting = start("plugin:image|from_bytes", {{"bytes", base64(Bytes(10))}});
    // Destroying the bridge answers both calls before the checks below. The running decode is
    // stopped and reports the decoder's "given up.". The waiting call never ran and ends without
    // an answer.
    bridge_.reset();
    ASSERT_EQ(running->count(), 1u);
    ASSERT_EQ(waiting->count(), 1u);
    EXPECT_EQ(running->all()[0], failed("Command plugin:image|from_bytes: given up."));
    EXPECT_EQ(waiting->all()[0], failed("Command plugin:image|from_bytes ended without an answer"));
}

TEST_F(PageResourcesTest, BadImageArgumentsAreRefusedClearly) {
    auto folder = std::filesystem::temp_directory_path() / ("quelm-image-bad-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string pipe = (folder / "rohr").string();
    // The fifo, the folder itself and a missing file each give from_path a different refusal
    // below.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);  // opening it must not wait for a writer
    const std::string missing = (folder / "fehlt.png").string();
    json menu = make({{"kind", "menu"}});
    struct Case {
        std::string command;
        json payload;
        std::string error;
    };
    // A 2 × 2 picture needs 2 × 2 × 4 = 16 bytes. 5000 × 5000 is 25,000,000 pixels, past the
    // 3,000,000 allowed. The three bytes "GIF" are shorter than TinyDecoder's five-byte header.
    const Case cases[] = {
        {"new", {{"rgba", base64(Bytes(12))}, {"width", 2}, {"height", 2}},
         "Command plugin:image|new: a picture of 2 × 2 pixels needs 16 bytes of RGBA, but 12 were given."},
        {"new", {{"rgba", base64(Bytes{})}, {"width", 0}, {"height", 5}},
         "Command plugin:image|new: width and height must be at least 1."},
        {"new", {{"rgba", base64(Bytes(4))}, {"width", 5000}, {"height", 5000}},
         "Command plugin:image|new: a picture may have at most 3000000 pixels."},
        {"new", {{"rgba", "kein base64!"}, {"width", 1}, {"height", 1}},
         "Command plugin:image|new: the argument \"rgba\" must be base64 text, but is a string."},
        {"new", {{"rgba", base64(Bytes(4))}, {"width", -1}, {"height", 1}},
         "Command plugin:image|new: the argument \"width\" must be a whole number of at least 0, but is a number."},
        {"from_bytes", {{"bytes", base64(Bytes{'G', 'I', 'F'})}},
         "Command plugin:image|from_bytes: the bytes are no picture that can be read."},
        {"from_bytes", json::object(), "Command plugin:image|from_bytes: the argument \"bytes\" is missing."},
        {"from_path", {{"path", missing}},
         "Command plugin:image|from_path: \"" + missing + "\" cannot be opened: No such file or directory."},
        {"from_path", {{"path", folder.string()}},
         "Command plugin:image|from_path: \"" + folder.string() + "\" is not a regular file."},
        {"from_path", {{"path", pipe}}, "Command plugin:image|from_path: \"" + pipe + "\" is not a regular file."},
        {"size", {{"rid", 999}}, "Command plugin:image|size: this page has no resource 999."},
        {"rgba", {{"rid", menu}}, "Command plugin:image|rgba: resource " + menu.dump() + " is a menu, not an image."},
        {"rgba", {{"rid", "1"}},
         "Command plugin:image|rgba: the argument \"rid\" must be a whole number of at least 0, but is a string."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("plugin:image|" + c.command, c.payload), failed(c.error)) << c.command << " " << c.payload;
    std::filesystem::remove_all(folder);
}

// Entries are made first and then put into menus by their numbers. A submenu or menu takes an
// items array of such numbers.
TEST_F(PageResourcesTest, MenusAreBuiltChangedAndReadBack) {
    ResourceId open = make({{"kind", "item"}, {"id", "oeffnen"}, {"text", "Öffnen"}, {"accelerator", "Ctrl+O"}});
    ResourceId check = make({{"kind", "check"}, {"id", "raster"}, {"text", "Raster"}, {"checked", true}});
    ResourceId gap = make({{"kind", "predefined"}, {"item", "separator"}});
    ResourceId quit = make({{"kind", "predefined"}, {"item", "quit"}});
    ResourceId more = make({{"kind", "submenu"}, {"text", "Mehr"}, {"items", {quit}}});
    ResourceId menu = make({{"kind", "menu"}, {"items", {open, more}}});

    EXPECT_EQ(value("plugin:menu|append", {{"rid", menu}, {"items", {gap}}}), nullptr);
    // After the append the menu holds open, more and gap. Inserting check at position 1 gives
    // open, check, more, gap, which the items answer lists.
    EXPECT_EQ(value("plugin:menu|insert", {{"rid", menu}, {"items", {check}}, {"position", 1}}), nullptr);
    json items = value("plugin:menu|items", {{"rid", menu}});
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], json({{"rid", open}, {"id", "oeffnen"}, {"kind", "item"}}));
    EXPECT_EQ(items[1], json({{"rid", check}, {"id", "raster"}, {"kind", "check"}}));
    EXPECT_EQ(items[2]["rid"], more);
    EXPECT_EQ(items[2]["kind"], "submenu");
    EXPECT_EQ(items[3]["kind"], "predefined");

    EXPECT_EQ(value("plugin:menu|get", {{"rid", menu}, {"id", "raster"}})["rid"], check);
    // The submenu was made without an id, so the id that items reported for it is used to find it.
    EXPECT_EQ(value("plugin:menu|get", {{"rid", menu}, {"id", items[2]["id"]}})["rid"], more);
    EXPECT_EQ(value("plugin:menu|get", {{"rid", menu}, {"id", "fehlt"}}), nullptr);

    EXPECT_EQ(value("plugin:menu|text", {{"rid", open}}), "Öffnen");
    value("plugin:menu|set_text", {{"rid", open}, {"text", "Laden"}});
    EXPECT_EQ(value("plugin:menu|text", {{"rid", open}}), "Laden");
    value("plugin:menu|set_text", {{"rid", more}, {"text", "Weiteres"}});
    EXPECT_EQ(value("plugin:menu|text", {{"rid", more}}), "Weiteres");
    // The predefined quit item answers with its built-in text.
    EXPECT_EQ(value("plugin:menu|text", {{"rid", quit}}), "Quit");
    value("plugin:menu|set_enabled", {{"rid", open}, {"enabled", false}});
    EXPECT_EQ(value("plugin:menu|is_enabled", {{"rid", open}}), false);
    EXPECT_EQ(value("plugin:menu|is_checked", {{"rid", check}}), true);
    value("plugin:menu|set_checked", {{"rid", check}, {"checked", false}});
    EXPECT_EQ(value("plugin:menu|is_checked", {{"rid", check}}), false);
    // A null accelerator is accepted and answered with null.
    EXPECT_EQ(value("plugin:menu|set_accelerator", {{"rid", open}, {"accelerator", nullptr}}), nullptr);
    json icon = value("plugin:image|new", {{"rgba", base64(Bytes(4, 200))}, {"width", 1}, {"height", 1}});
    EXPECT_EQ(value("plugin:menu|set_icon", {{"rid", open}, {"icon", icon}}), nullptr);

    // remove_at answers with the removed entry's number. After gap is removed and open is
    // prepended, the order is open, check, more.
    json removed = value("plugin:menu|remove_at", {{"rid", menu}, {"position", 0}});
    EXPECT_EQ(removed["rid"], open);
    EXPECT_EQ(value("plugin:menu|remove", {{"rid", menu}, {"item", gap}}), nullptr);
    value("plugin:menu|prepend", {{"rid", menu}, {"items", {open}}});
    items = value("plugin:menu|items", {{"rid", menu}});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["rid"], open);
    EXPECT_EQ(items[2]["rid"], more);
}

TEST_F(PageResourcesTest, TheDefaultMenuIsTheShellsAndItsEntriesGetNumbersOnce) {
    // create_default builds a menu with four top entries, starting with File and ending with
    // Window.
    json made = value("plugin:menu|create_default");
    json top = value("plugin:menu|items", {{"rid", made["rid"]}});
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(value("plugin:menu|text", {{"rid", top[0]["rid"]}}), "File");
    EXPECT_EQ(value("plugin:menu|text", {{"rid", top[3]["rid"]}}), "Window");
    // Asking again names the same resources and makes no new ones.
    const std::size_t held = bridge_->resources().count("haupt");
    EXPECT_EQ(value("plugin:menu|items", {{"rid", made["rid"]}}), top);
    EXPECT_EQ(bridge_->resources().count("haupt"), held);
}

TEST_F(PageResourcesTest, MenusGoWhereThePresenterShowsThem) {
    ResourceId item = make({{"kind", "item"}, {"text", "Eins"}});
    ResourceId menu = make({{"kind", "menu"}, {"items", {item}}});
    ResourceId sub = make({{"kind", "submenu"}, {"text", "Hilfe"}, {"items", {item}}});
    // set_as_app_menu hands the menu to the presenter as the bar, with its one item.
    EXPECT_EQ(value("plugin:menu|set_as_app_menu", {{"rid", menu}}), nullptr);
    ASSERT_TRUE(presenter_->bar);
    EXPECT_EQ(presenter_->bar->items().size(), 1u);

    value("plugin:menu|popup", {{"rid", menu}, {"position", {{"x", 12.5}, {"y", 40}}}});
    // A popup without a position is recorded with no point, and a submenu pops up with its own
    // entries.
    value("plugin:menu|popup", {{"rid", sub}});
    ASSERT_EQ(presenter_->popups.size(), 2u);
    EXPECT_EQ(presenter_->popups[0].window, "haupt");
    ASSERT_TRUE(presenter_->popups[0].at);
    EXPECT_EQ(presenter_->popups[0].at->x, 12.5);
    EXPECT_EQ(presenter_->popups[0].at->y, 40);
    EXPECT_FALSE(presenter_->popups[1].at);  // at the pointer
    EXPECT_EQ(presenter_->popups[1].entries, 1u);

    // The macOS roles are answered and change nothing.
    const auto bar = presenter_->bar;
    EXPECT_EQ(value("plugin:menu|set_as_help_menu_for_nsapp", {{"rid", sub}}), nullptr);
    EXPECT_EQ(value("plugin:menu|set_as_windows_menu_for_nsapp", {{"rid", sub}}), nullptr);
    EXPECT_EQ(presenter_->bar, bar);
    EXPECT_EQ(presenter_->popups.size(), 2u);
}

TEST_F(PageResourcesTest, MenusPastTheirBoundsAreRefusedOnEveryPath) {
    auto refusal = [&](const std::string& command, json payload) {
        json answer = send("plugin:menu|" + command, std::move(payload));
        EXPECT_EQ(answer["ok"], false) << command << ": " << answer;
        return answer["error"].is_string() ? answer["error"].get<std::string>() : std::string();
    };
    auto id_of = [&](ResourceId rid) {
        // Reads the model id of one of the page's menu entries, which the refusal texts name.
        return bridge_->resources().get_as<MenuEntryResource>("haupt", rid)->entry().id();
    };
    const std::string too_many = " would show more than 1024 entries, the most a menu may show (a submenu counts in each "
                                 "place it stands).";

    // Each level holds the one below ten times: 10, 110, then past the bound.
    const ResourceId item = make({{"kind", "item"}, {"text", "Blatt"}});
    // Each entry counts once plus everything it holds. levels[0] has 10 items, and levels[1] has
    // 10 × (1 + 10) = 110. A third level would have 10 × (1 + 110) = 1110, past 1024.
    std::vector<ResourceId> levels{make({{"kind", "submenu"}, {"items", json(std::vector<ResourceId>(10, item))}})};
    levels.push_back(make({{"kind", "submenu"}, {"items", json(std::vector<ResourceId>(10, levels.back()))}}));
    EXPECT_TRUE(refusal("new", {{"kind", "submenu"}, {"items", json(std::vector<ResourceId>(10, levels.back()))}})
                    .ends_with(too_many));

    // A shown menu that a submenu far below it would grow past the bound.
    const ResourceId menu = make({{"kind", "menu"}, {"items", json(std::vector<ResourceId>(8, levels[1]))}});
    const std::string menu_id = bridge_->resources().get_as<MenuResource>("haupt", menu)->menu().id();
    ASSERT_EQ(value("plugin:menu|set_as_app_menu", {{"rid", menu}}), nullptr);
    // Appending to levels[0] far below gives it 11 items. levels[1] then holds 10 × 12 = 120, and
    // the bar 8 × 121 = 968, still within the bound.
    EXPECT_EQ(value("plugin:menu|append", {{"rid", levels[0]}, {"items", {item}}}), nullptr);
    EXPECT_EQ(presenter_->bar->extent().entries, 8u * 121);
    // Prepending two more would make levels[0] hold 13, levels[1] hold 10 × 14 = 140, and the bar
    // hold 8 × 141 = 1128. The change is refused, naming the shown menu and the submenu, and the
    // bar's extent stays at 968.
    EXPECT_EQ(refusal("prepend", {{"rid", levels[0]}, {"items", {item, item}}}),
              "Command plugin:menu|prepend: \"" + menu_id + "\", which holds \"" + id_of(levels[0]) + "\"," +
                  too_many);
    EXPECT_EQ(presenter_->bar->extent().entries, 8u * 121);

    // Sixteen submenus inside each other are the deepest a menu shows.
    std::vector<ResourceId> chain{make({{"kind", "submenu"}, {"items", {item}}})};
    while (chain.size() < kMaxMenuDepth + 1) chain.push_back(make({{"kind", "submenu"}, {"items", {chain.back()}}}));
    const std::string too_deep = " would nest submenus 17 deep, more than the 16 a menu may nest.";
    // chain[k] stacks k + 1 submenus, so chain.back() stacks 17. Putting it in a new submenu or
    // menu, or into the shown menu, is refused as 17 deep.
    EXPECT_TRUE(refusal("new", {{"kind", "submenu"}, {"items", {chain.back()}}}).ends_with(too_deep));
    EXPECT_TRUE(refusal("new", {{"kind", "menu"}, {"items", {chain.back()}}}).ends_with(too_deep));
    EXPECT_TRUE(refusal("insert", {{"rid", menu}, {"items", {chain.back()}}, {"position", 0}}).ends_with(too_deep));
    // A menu holding chain[15] reaches exactly the 16 levels allowed and can be set as the window
    // menu.
    const ResourceId deepest = make({{"kind", "menu"}, {"items", {chain[chain.size() - 2]}}});
    EXPECT_EQ(value("plugin:menu|set_as_window_menu", {{"rid", deepest}}), nullptr);
    EXPECT_EQ(presenter_->bar->extent().depth, kMaxMenuDepth);
    // Popping up chain.back() on its own is answered, and the presenter gets its one entry.
    EXPECT_EQ(value("plugin:menu|popup", {{"rid", chain.back()}}), nullptr);
    ASSERT_EQ(presenter_->popups.size(), 1u);
    EXPECT_EQ(presenter_->popups[0].entries, 1u);
}

TEST_F(PageResourcesTest, PopupPositionsAreClampedIntoTheView) {
    const ResourceId item = make({{"kind", "item"}, {"text", "Eins"}});
    const ResourceId menu = make({{"kind", "menu"}, {"items", {item}}});
    // popup_at writes the numbers into the raw request text, so literals such as 1e400 reach the
    // bridge's own parser.
    auto popup_at = [&](const std::string& x, const std::string& y) {
        return reply(R"({"id":1,"cmd":"plugin:menu|popup","payload":{"rid":)" + std::to_string(menu) +
                     R"(,"position":{"x":)" + x + R"(,"y":)" + y + "}}}");
    };
    // A number past a double's range is no request the bridge reads.
    EXPECT_EQ(popup_at("1e400", "1")["ok"], false);
    // Neither refused popup reached the presenter.
    EXPECT_EQ(popup_at("3", "-1e999")["ok"], false);
    EXPECT_TRUE(presenter_->popups.empty());
    // 1e300 and 2147483648 are read and accepted: large coordinates are clamped, not refused.
    EXPECT_EQ(popup_at("1e300", "2147483648")["ok"], true);
    ASSERT_EQ(presenter_->popups.size(), 1u);

    struct Case {
        ViewPoint asked;
        double x, y;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // clamped_to(800, 600) keeps x within 0 to 799 and y within 0 to 599. 1e300 becomes 799,
    // 2147483648 becomes 599, negatives become 0, NaN becomes 0 and 799.5 becomes 799.
    const Case cases[] = {
        {{12.5, 40}, 12.5, 40},       {{1e300, 2147483648.0}, 799, 599}, {{-5, -1e300}, 0, 0},
        {{nan, 700}, 0, 599},         {{799.5, 0}, 799, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked.x) + ", " + std::to_string(c.asked.y));
        const ViewPoint inside = c.asked.clamped_to(800, 600);
        EXPECT_EQ(inside.x, c.x);
        EXPECT_EQ(inside.y, c.y);
    }
    // For a zero-sized view the point ends at 0.
    EXPECT_EQ((ViewPoint{5, 5}.clamped_to(0, 0).x), 0);
}

TEST_F(PageResourcesTest, BadMenuArgumentsAreRefusedClearly) {
    ResourceId item = make({{"kind", "item"}, {"text", "Eins"}});
    ResourceId check = make({{"kind", "check"}, {"text", "Zwei"}});
    ResourceId quit = make({{"kind", "predefined"}, {"item", "quit"}});
    ResourceId gap = make({{"kind", "predefined"}, {"item", "separator"}});
    json sub_made = value("plugin:menu|new", {{"kind", "submenu"}, {"text", "Sub"}});
    ResourceId sub = sub_made["rid"].get<ResourceId>();
    ResourceId menu = make({{"kind", "menu"}, {"items", {item}}});
    ResourceId image = value("plugin:image|new", {{"rgba", base64(Bytes(4))}, {"width", 1}, {"height", 1}});
    const std::string m = std::to_string(menu), i = std::to_string(item), s = std::to_string(sub);
    struct Case {
        std::string command;
        json payload;
        std::string error;
    };
    // Inserting at 5 or removing at 3 in a one-item menu, removing check, which is not in it, and
    // an unknown Hyper modifier must all be refused, with any text after the prefix.
    const Case cases[] = {
        {"new", {{"kind", "knopf"}},
         "\"kind\" must be one of \"menu\", \"submenu\", \"item\", \"check\", \"icon\", \"predefined\"."},
        {"new", {{"kind", "predefined"}, {"item", "hide_others"}},
         "\"item\" must be one of \"separator\", \"undo\", \"redo\", \"cut\", \"copy\", \"paste\", \"select_all\", "
         "\"close_window\", \"quit\", \"minimize\", \"maximize\", \"fullscreen\", \"hide\", \"about\"."},
        {"new", {{"kind", "item"}, {"accelerator", "Ctrl+"}}, "empty part in shortcut \"Ctrl+\"."},
        {"new", {{"kind", "icon"}, {"text", "Bild"}}, "the argument \"icon\" is missing."},
        {"new", {{"kind", "icon"}, {"icon", menu}}, "resource " + m + " is a menu, not an image."},
        {"new", {{"kind", "menu"}, {"items", {menu}}}, "resource " + m + " is a menu, not a menu entry."},
        {"new", {{"kind", "menu"}, {"items", "alles"}}, "\"items\" must be an array of resource numbers."},
        {"new", {{"kind", "submenu"}, {"enabled", "ja"}},
         "the argument \"enabled\" must be true or false, but is a string."},
        {"append", {{"rid", item}, {"items", {check}}}, "resource " + i + " is a menu item, not a menu or a submenu."},
        {"append", {{"rid", sub}, {"items", {sub}}},
         "submenu \"" + sub_made["id"].get<std::string>() + "\" cannot be put inside itself."},
        {"insert", {{"rid", menu}, {"items", {check}}, {"position", 5}}, ""},
        {"remove", {{"rid", menu}, {"item", check}}, ""},
        {"remove_at", {{"rid", menu}, {"position", 3}}, ""},
        {"set_checked", {{"rid", item}, {"checked", true}}, "the entry is no check item."},
        {"is_checked", {{"rid", quit}}, "the entry is no check item."},
        {"set_text", {{"rid", quit}, {"text", "Ende"}}, "a predefined item keeps its text."},
        {"text", {{"rid", gap}}, "a separator has no text."},
        {"set_enabled", {{"rid", quit}, {"enabled", false}}, "a predefined item is always enabled."},
        {"set_accelerator", {{"rid", item}, {"accelerator", "Hyper+Q"}}, ""},
        {"set_icon", {{"rid", sub}, {"icon", image}}, "the entry is no menu item."},
        {"set_icon", {{"rid", item}, {"icon", 99999}}, "this page has no resource 99999."},
        {"set_as_app_menu", {{"rid", sub}}, "resource " + s + " is a submenu, not a menu."},
        {"set_as_help_menu_for_nsapp", {{"rid", menu}}, "resource " + m + " is a menu, not a menu entry."},
        {"popup", {{"rid", menu}, {"position", {10, 20}}}, "\"position\" must be an object {x, y} of numbers."},
        {"popup", {{"rid", menu}, {"position", {{"x", "links"}, {"y", 1}}}},
         "\"position\" must be an object {x, y} of numbers."},
        {"get", {{"rid", menu}}, "the argument \"id\" is missing."},
        {"text", {{"rid", 99999}}, "this page has no resource 99999."},
    };
    for (const auto& c : cases) {
        json answer = send("plugin:menu|" + c.command, c.payload);
        ASSERT_EQ(answer["ok"], false) << c.command << " " << c.payload << ": " << answer;
        const std::string prefix = "Command plugin:menu|" + c.command + ": ";
        const std::string error = answer["error"].get<std::string>();
        EXPECT_TRUE(error.starts_with(prefix)) << error;
        // Where the text is the model's own, only its form is checked.
        if (!c.error.empty()) {
            EXPECT_EQ(error, prefix + c.error) << c.command << " " << c.payload;
        }
    }
}

// A resource number belongs to the page that made it. neben can neither read nor close haupt's
// item, nor put it into its own menu. A second close by haupt finds nothing.
TEST_F(PageResourcesTest, APageReachesOnlyItsOwnResources) {
    ResourceId item = make({{"kind", "item"}, {"text", "Eins"}});
    const std::string key = std::to_string(item);
    EXPECT_EQ(send("plugin:menu|text", {{"rid", item}}, "neben"),
              failed("Command plugin:menu|text: this page has no resource " + key + "."));
    EXPECT_EQ(send("plugin:resources|close", {{"rid", item}}, "neben"),
              failed("Command plugin:resources|close: this page has no resource " + key + "."));
    ResourceId menu = make({{"kind", "menu"}}, "neben");
    EXPECT_EQ(send("plugin:menu|append", {{"rid", menu}, {"items", {item}}}, "neben"),
              failed("Command plugin:menu|append: this page has no resource " + key + "."));

    EXPECT_EQ(value("plugin:resources|close", {{"rid", item}}), nullptr);
    EXPECT_EQ(send("plugin:resources|close", {{"rid", item}}),
              failed("Command plugin:resources|close: this page has no resource " + key + "."));
    // The argument is named rid, so a payload with id instead is refused as missing rid.
    EXPECT_EQ(send("plugin:resources|close", {{"id", item}}),
              failed("Command plugin:resources|close: the argument \"rid\" is missing."));
}

TEST_F(PageResourcesTest, ANewDocumentFindsNothingOfTheOldOne) {
    ResourceId item = make({{"kind", "item"}, {"text", "Eins"}});
    make({{"kind", "menu"}, {"items", {item}}});
    ResourceId other = make({{"kind", "menu"}}, "neben");
    // Forgetting haupt drops all its resources, its menu included. neben's menu stays readable and
    // empty.
    bridge_->forget_webview("haupt");
    EXPECT_EQ(bridge_->resources().count("haupt"), 0u);
    EXPECT_EQ(send("plugin:menu|text", {{"rid", item}})["ok"], false);
    EXPECT_EQ(value("plugin:menu|items", {{"rid", other}}, "neben"), json::array());
}

TEST_F(PageResourcesTest, APageMenuBarGivesWayToTheAppsOwnWhenItsDocumentGoes) {
    struct Case {
        const char* what;
        std::vector<std::string> setters;  // the web views that set a menu bar, in turn
        std::string gone;
        bool restored;
    };
    const Case cases[] = {
        {"the setter's document goes", {"haupt"}, "haupt", true},
        {"another view's document goes", {"haupt"}, "neben", false},
        {"the view that set it last goes", {"haupt", "neben"}, "neben", true},
        {"a view whose menu bar was replaced goes", {"haupt", "neben"}, "haupt", false},
        {"no page set a menu bar", {}, "haupt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds the bridge and resets the presenter's recordings in place, so the new
        // bridge gets the same presenter object.
        rebuild(ResourceLimits{50, std::size_t{1} << 20});
        *presenter_ = RecordingPresenter{};
        std::optional<std::string> last_menu;
        for (const auto& webview : c.setters) {
            json made = value("plugin:menu|new", {{"kind", "menu"}}, webview);
            EXPECT_EQ(value("plugin:menu|set_as_window_menu", {{"rid", made["rid"]}}, webview), nullptr);
            last_menu = made["id"].get<std::string>();
        }
        bridge_->forget_webview(c.gone);
        // A restore happens only when the gone view set the bar that is shown now. Otherwise the
        // last setter's menu stays the bar.
        EXPECT_EQ(presenter_->restored, c.restored ? 1 : 0);
        if (c.restored || !last_menu) {
            EXPECT_FALSE(presenter_->bar);
        } else {
            ASSERT_TRUE(presenter_->bar);
            EXPECT_EQ(presenter_->bar->id(), *last_menu);
        }
    }
}

TEST_F(PageResourcesTest, AGoneDocumentsMenuBarNeverComesBack) {
    ResourceId old_menu = make({{"kind", "menu"}});
    value("plugin:menu|set_as_app_menu", {{"rid", old_menu}});
    bridge_->forget_webview("haupt");
    ASSERT_EQ(presenter_->restored, 1);
    // A call of the old document that comes late finds its menu freed.
    EXPECT_EQ(send("plugin:menu|set_as_app_menu", {{"rid", old_menu}}),
              failed("Command plugin:menu|set_as_app_menu: this page has no resource " + std::to_string(old_menu) +
                     "."));
    EXPECT_FALSE(presenter_->bar);
    // Once given back, the menu bar is not given back again for that view.
    bridge_->forget_webview("haupt");
    EXPECT_EQ(presenter_->restored, 1);
    // The view's next document sets its own, which goes with it in turn.
    value("plugin:menu|set_as_app_menu", {{"rid", make({{"kind", "menu"}})}});
    EXPECT_TRUE(presenter_->bar);
    bridge_->forget_webview("haupt");
    EXPECT_EQ(presenter_->restored, 2);
    EXPECT_FALSE(presenter_->bar);
}

TEST_F(PageResourcesTest, AResourceLoopMeetsTheLimit) {
    json last;
    // The loop makes up to 60 attempts and stops at the first refusal, which must come once 50
    // resources are held.
    for (int i = 0; i < 60 && (last = send("plugin:menu|new", {{"kind", "item"}}))["ok"] == true; ++i) {
    }
    EXPECT_EQ(last, failed("Command plugin:menu|new: a page may hold at most 50 resources; close some first."));
    EXPECT_EQ(bridge_->resources().count("haupt"), 50u);
    // A megabyte budget: two quarter-megabyte pictures fit, but no third
    // beside the 341 KiB of its own request, which counts while it is under way.
    bridge_->forget_webview("haupt");
    // 256 × 256 × 4 = 262,144 bytes, a quarter of 1 MiB, whose base64 text is about 341 KiB. Two
    // pictures hold 512 KiB. The third's request and pixels would add about 341 + 256 = 597 KiB,
    // reaching about 1109 KiB, past 1024.
    const json quarter = {{"rgba", base64(Bytes(256 * 256 * 4))}, {"width", 256}, {"height", 256}};
    EXPECT_EQ(send("plugin:image|new", quarter)["ok"], true);
    EXPECT_EQ(send("plugin:image|new", quarter)["ok"], true);
    EXPECT_EQ(send("plugin:image|new", quarter),
              failed("Command plugin:image|new: the page would hold more than 1 MiB (its pictures, menus, tray icons, listeners, calls under way and answers not yet read); close some first."));
}

// Icon items show the picture's own pixels: a large picture in hundreds of
// items is kept and counted once, for as long as any item shows it, also
// after the page closed the image's number; and not past its document.
TEST_F(PageResourcesTest, IconItemsShareThePicturesPixelsWhichCountOnce) {
    // 1000 resources and 8 MiB allow 300 items and one picture of 1000 × 500 × 4 = 2,000,000
    // bytes.
    rebuild(ResourceLimits{1000, std::size_t{8} << 20});
    const std::size_t pixel_bytes = 1000 * 500 * 4;
    json image = value("plugin:image|new", {{"rgba", base64(Bytes(pixel_bytes, 7))}, {"width", 1000}, {"height", 500}});
    // The address of the image's pixels, which is compared below with each item's icon pointer.
    const auto* pixels = &bridge_->resources().get_as<ImageResource>("haupt", image.get<ResourceId>())->image();
    const PageBudgets& budgets = bridge_->resources().budgets();

    std::vector<ResourceId> items;
    for (int n = 0; n < 300; ++n) {
        // Even-numbered items get the picture when made and odd ones through set_icon, so both
        // ways must share it.
        items.push_back(n % 2 == 0 ? make({{"kind", "icon"}, {"text", "Bild"}, {"icon", image}})
                                   : make({{"kind", "item"}, {"text", "Bild"}}));
        if (n % 2 == 1) value("plugin:menu|set_icon", {{"rid", items.back()}, {"icon", image}});
    }
    std::size_t sharing = 0;
    for (ResourceId rid : items) {
        auto entry = bridge_->resources().get_as<MenuEntryResource>("haupt", rid);
        if (static_cast<const void*>(entry->entry().as_item()->icon().get()) == pixels) ++sharing;
    }
    EXPECT_EQ(sharing, items.size()) << "every item shows the image's pixels, none a copy";
    const std::size_t with_image = budgets.held("haupt");
    // The budget counts the pixels once: at least 2,000,000 bytes, but less than twice that,
    // though 300 items show them.
    EXPECT_GE(with_image, pixel_bytes);
    EXPECT_LT(with_image, 2 * pixel_bytes);

    // Closing the image leaves its pixels counted while items show them.
    value("plugin:resources|close", {{"rid", image}});
    EXPECT_EQ(budgets.held("haupt"), with_image);
    // Clearing every item's icon lets go of the last holders, so exactly the pixel bytes come off.
    for (ResourceId rid : items) value("plugin:menu|set_icon", {{"rid", rid}, {"icon", nullptr}});
    EXPECT_EQ(budgets.held("haupt"), with_image - pixel_bytes);

    bridge_->forget_webview("haupt");
    EXPECT_EQ(budgets.held("haupt"), 0u);
}

// Texts are bounded where the page gives them and held against its budget
// while the entry lives, in whatever menu it stands after its number was
// closed; a refused change leaves the text as it was.
TEST_F(PageResourcesTest, MenuTextsAreBoundedAndHeldWhileTheirEntriesLive) {
    // The page budget is 64 << 10 = 65,536 bytes. Texts may have up to kMaxMenuTextBytes, 1024 by
    // the refusal text, so fewer than 64 of the longest texts fit.
    rebuild(ResourceLimits{10'000, std::size_t{64} << 10});
    const PageBudgets& budgets = bridge_->resources().budgets();
    const std::string longest(kMaxMenuTextBytes, 'x');
    const std::string too_long = longest + "x";
    const std::string bound_text = "\"text\" may have at most 1024 bytes (UTF-8), but has 1025.";
    ResourceId item = make({{"kind", "item"}, {"text", "kurz"}});
    ResourceId sub = make({{"kind", "submenu"}, {"text", "kurz"}});
    struct Case {
        const char* command;
        json payload;
    };
    // One byte past the bound is refused for every kind that takes a text and for set_text. The
    // resource count and the old texts stay as they were.
    const std::vector<Case> too_long_texts{
        {"plugin:menu|new", {{"kind", "item"}, {"text", too_long}}},
        {"plugin:menu|new", {{"kind", "check"}, {"text", too_long}}},
        {"plugin:menu|new", {{"kind", "submenu"}, {"text", too_long}}},
        {"plugin:menu|new", {{"kind", "predefined"}, {"item", "quit"}, {"text", too_long}}},
        {"plugin:menu|set_text", {{"rid", item}, {"text", too_long}}},
        {"plugin:menu|set_text", {{"rid", sub}, {"text", too_long}}},
    };
    const std::size_t count = bridge_->resources().count("haupt");
    for (const auto& c : too_long_texts)
        EXPECT_EQ(send(c.command, c.payload), failed("Command " + std::string(c.command) + ": " + bound_text))
            << c.payload;
    EXPECT_EQ(bridge_->resources().count("haupt"), count);
    EXPECT_EQ(value("plugin:menu|text", {{"rid", item}}), "kurz");
    EXPECT_EQ(value("plugin:menu|text", {{"rid", sub}}), "kurz");

    // A text in a menu whose entry's number was closed still counts.
    ResourceId menu = make({{"kind", "menu"}});
    const std::size_t before = budgets.held("haupt");
    ResourceId kept = make({{"kind", "item"}, {"text", longest}});
    // The new item's text counts at least its 1024 bytes against the budget.
    EXPECT_GE(budgets.held("haupt"), before + longest.size());
    value("plugin:menu|append", {{"rid", menu}, {"items", {kept}}});
    // Closing kept's number while it stands in the menu leaves its text counted.
    value("plugin:resources|close", {{"rid", kept}});
    EXPECT_GE(budgets.held("haupt"), before + longest.size());
    // Taken out again, it is numbered anew to be answered; closed then, it is gone.
    json removed = value("plugin:menu|remove_at", {{"rid", menu}, {"position", 0}});
    // remove_at gives the entry a new number. Closing that one, now that no menu holds the entry,
    // brings the budget back to where it was before.
    value("plugin:resources|close", {{"rid", removed["rid"]}});
    EXPECT_EQ(budgets.held("haupt"), before);

    // Texts fill the budget and then meet its refusal, by name.
    json last;
    // Items with 1024-byte texts are made until the budget refuses. With 65,536 bytes, fewer than
    // 64 can be made.
    std::size_t made = 0;
    while ((last = send("plugin:menu|new", {{"kind", "item"}, {"text", longest}}))["ok"] == true) ++made;
    EXPECT_LT(made, 64u);
    EXPECT_EQ(last, failed("Command plugin:menu|new: " + budgets.budget_exceeded_message() + "."));
    // A set_text that would exceed the budget is refused, and item keeps "kurz".
    EXPECT_EQ(send("plugin:menu|set_text", {{"rid", item}, {"text", longest}}),
              failed("Command plugin:menu|set_text: " + budgets.budget_exceeded_message() + "."));
    EXPECT_EQ(value("plugin:menu|text", {{"rid", item}}), "kurz");
    EXPECT_LE(budgets.held("haupt"), budgets.bytes_per_page());

    bridge_->forget_webview("haupt");
    EXPECT_EQ(budgets.held("haupt"), 0u);
}

TEST_F(PageResourcesTest, AClickReachesThePageThatMadeTheItemWithItsId) {
    // haupt and neben both listen for menu events, but only neben, which made the item, must be
    // told of its click.
    value("plugin:app|register_listener", {{"event", "menu"}});
    json listener = value("plugin:app|register_listener", {{"event", "menu"}}, "neben");
    json made = value("plugin:menu|new", {{"kind", "check"}, {"id", "raster"}, {"text", "Raster"}}, "neben");
    ResourceId menu = make({{"kind", "menu"}, {"items", {made["rid"]}}}, "neben");
    json entry = value("plugin:menu|items", {{"rid", menu}}, "neben")[0];
    EXPECT_EQ(entry["id"], "raster");

    // The model id the backend reports is the shell's own, not the page's.
    std::string model_id;
    // The check item is the only menu entry made, so the callback finds it as the first entry and
    // notes its model id.
    bridge_->resources().find([&](const Resource& r) {
        const auto* held = dynamic_cast<const MenuEntryResource*>(&r);
        if (held && held->entry().as_item()) model_id = held->entry().id();
        return held != nullptr;
    });
    ASSERT_NE(model_id, "raster");
    EXPECT_FALSE(bridge_->menu_item_clicked("raster"));  // the program's id space is the program's
    EXPECT_FALSE(bridge_->menu_item_clicked("exportordner"));
    // The model id reaches neben's listener with the page's rid, its id and the check state.
    ASSERT_TRUE(bridge_->menu_item_clicked(model_id));
    ASSERT_EQ(sink_->messages.size(), 1u);
    EXPECT_EQ(sink_->messages[0].first, "neben");
    EXPECT_EQ(sink_->messages[0].second,
              json({{"event", "menu"},
                    {"id", listener},
                    {"payload", {{"rid", made["rid"]}, {"id", "raster"}, {"checked", false}}}}));

    // Once the page closed the item's number, its clicks reach nobody.
    value("plugin:resources|close", {{"rid", made["rid"]}}, "neben");
    // The click still counts as known, but no message reaches any page.
    EXPECT_TRUE(bridge_->menu_item_clicked(model_id));
    EXPECT_EQ(sink_->messages.size(), 1u);
}

}  // namespace
}  // namespace shell
