// Pictures decoded with gdk-pixbuf for the page: exact RGBA pixels from
// PNG, an added alpha channel for pictures without one, of an animation its
// first frame, and clear refusals of bytes that are no picture and of
// pictures over the pixel limit, which are refused from their header before
// any pixel is decoded. Through the decoder process the same pictures come
// back alike, from every installed loader (the XPM loader, which keeps its
// input in a temporary file, included) and leaving no file behind; a
// decoder that passes its bounds of time or memory is ended with a refusal
// that names the bound, and no bound or state of one picture reaches the
// next. No decoder outlives the program, however it ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../src/process_image_decoder.hpp"
#include "gif_first_frame.hpp"
#include "pixbuf_decoding.hpp"

namespace shell::gtk {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t crc32(const Bytes& data) {
    std::uint32_t crc = 0xffffffffu;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(Bytes& out, std::uint32_t value) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void chunk(Bytes& png, const char* kind, const Bytes& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    Bytes typed(kind, kind + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(png, crc32(typed));
}

std::uint32_t adler32(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// A PNG with 8-bit samples; colour type 6 is RGBA, 2 is RGB. The pixel
// data goes into stored (uncompressed) deflate blocks.
Bytes png(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type, const Bytes& samples) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, colour_type, 0, 0, 0});
    chunk(png, "IHDR", header);
    const std::size_t row = samples.size() / height;
    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), samples.begin() + static_cast<std::ptrdiff_t>(y * row),
                   samples.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
    }
    Bytes zlib{0x78, 0x01};
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(65535, raw.size() - at));
        const bool last = at + length >= raw.size();
        zlib.insert(zlib.end(), {static_cast<std::uint8_t>(last ? 1 : 0), static_cast<std::uint8_t>(length),
                                 static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(~length),
                                 static_cast<std::uint8_t>(~length >> 8)});
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        if (last) break;
    }
    put32(zlib, adler32(raw));
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

// A GIF of `frames` frames of one pixel each (red, then blue, then red …)
// at the top left of a canvas of `size` × `size`.
Bytes gif(std::uint16_t size, std::size_t frames) {
    Bytes gif{'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
              static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8), 0x80, 0, 0,
              255, 0, 0, 0, 0, 255};  // a colour table of two: red, blue
    for (std::size_t i = 0; i < frames; ++i) {
        gif.insert(gif.end(), {0x21, 0xf9, 4, 0, 10, 0, 0, 0});  // shown for 0.1 s
        gif.insert(gif.end(), {0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2});
        // LZW of three-bit codes: clear (4), the colour, end (5).
        gif.insert(gif.end(), {2, static_cast<std::uint8_t>(i % 2 ? 0x4c : 0x44), 0x01, 0});
    }
    gif.push_back(0x3b);
    return gif;
}

Bytes text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Noise of a hundred thousand octaves: minutes of work for any renderer.
const std::string kEndlessSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'><filter id='f'>"
    "<feTurbulence baseFrequency='0.01' numOctaves='100000'/></filter>"
    "<rect width='1000' height='1000' filter='url(#f)'/></svg>";

const Bytes kRgba{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 250, 251, 252, 253, 1, 2, 3, 4};

TEST(PixbufDecodingTest, APngGivesItsExactPixelsAndAPictureWithoutAlphaIsOpaque) {
    auto image = decode_with_pixbuf(png(3, 2, 6, kRgba), 100);
    ASSERT_TRUE(image) << image.error().text;
    EXPECT_EQ(image.value().width, 3u);
    EXPECT_EQ(image.value().height, 2u);
    EXPECT_EQ(image.value().packed_rgba(), kRgba);
    auto opaque = decode_with_pixbuf(png(2, 1, 2, {9, 8, 7, 6, 5, 4}), 100);
    ASSERT_TRUE(opaque) << opaque.error().text;
    EXPECT_EQ(opaque.value().packed_rgba(), (Bytes{9, 8, 7, 255, 6, 5, 4, 255}));
}

TEST(PixbufDecodingTest, WhatIsNoPictureOrTooLargeIsRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        DecodeRefusal::Why why;
        std::string error_start;
    };
    Bytes broken = png(3, 2, 6, Bytes(24, 1));
    broken[20] ^= 0xff;  // the header's checksum no longer fits
    // The header claims 60000 × 60000; the data would not even be there.
    const Case cases[] = {
        {"nothing", {}, DecodeRefusal::Why::unreadable, "there are no bytes to decode."},
        {"text", text("hallo"), DecodeRefusal::Why::unreadable, "the bytes are no picture that can be read: "},
        {"a damaged PNG", broken, DecodeRefusal::Why::unreadable, "the bytes are no picture that can be read: "},
        {"too many pixels", png(60000, 60000, 6, Bytes(0)), DecodeRefusal::Why::too_many_pixels,
         "the picture has 60000 × 60000 pixels; at most 1000000 are allowed."},
    };
    for (const auto& c : cases) {
        auto image = decode_with_pixbuf(c.bytes, 1000000);
        ASSERT_FALSE(image) << c.what;
        EXPECT_EQ(image.error().why, c.why) << c.what;
        EXPECT_EQ(image.error().text.rfind(c.error_start, 0), 0u) << c.what << ": " << image.error().text;
    }
}

TEST(PixbufDecodingTest, OfAnAnimationOnlyTheFirstFrameIsDecoded) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<std::size_t> end;
    };
    const Bytes two = gif(1, 2);
    Bytes cut = two;
    cut.resize(50);  // inside the second frame's descriptor
    Bytes truncated = two;
    truncated.resize(30);  // inside the first frame's data
    const Case cases[] = {
        {"no GIF", text("GIF7 is not a GIF at all"), std::nullopt},
        {"one frame", gif(1, 1), std::nullopt},
        {"two frames", two, 19 + 8 + 11 + 4},
        {"cut in the second frame", cut, 19 + 8 + 11 + 4},
        {"cut in the first frame", truncated, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(gif_first_frame_end(c.bytes), c.end) << c.what;

    auto image = decode_with_pixbuf(two, 100);
    ASSERT_TRUE(image) << image.error().text;
    EXPECT_EQ(image.value().packed_rgba(), (Bytes{255, 0, 0, 255}));
}

// The 2 × 2 XPM of the report: red and blue, crosswise.
const std::string kXpm = "/* XPM */\nstatic char*x[]={\"2 2 2 1\",\"a c #FF0000\",\"b c #0000FF\",\"ab\",\"ba\"};\n";
const Bytes kXpmRgba{255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};

// The processes whose environment holds `mark`: the decoders a program
// started with it in its own environment.
std::vector<pid_t> processes_marked(const std::string& mark) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(environ)), {});
        if (text.find(mark + '\0') != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// Looks every 10 ms, for at most a minute, whether `done` holds.
template <class Done>
bool within_a_minute(Done done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Sets a variable of this process's environment for a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class ImageDecoderProcessTest : public ::testing::Test {
protected:
    static ProcessImageDecoder decoder(DecoderBounds bounds) {
        return ProcessImageDecoder(image_decoder_program(), bounds);
    }
    static std::string refusal(const ProcessImageDecoder& decoder, const Bytes& bytes, std::uint64_t max_pixels,
                               std::stop_token stop = {}) {
        auto image = decoder.decode(bytes, max_pixels, stop);
        return image ? std::string("a picture of ") + std::to_string(image.value().width) + " × " +
                           std::to_string(image.value().height)
                     : image.error();
    }
};

// A temporary folder of a test's own, named in TMPDIR for the decoders
// made from it, and removed afterwards.
struct OwnTemporaryFolder {
    std::filesystem::path path = make();
    ~OwnTemporaryFolder() { std::filesystem::remove_all(path); }
    ProcessImageDecoder decoder(DecoderBounds bounds) const {
        const ScopedVariable own("TMPDIR", path.string());
        return ProcessImageDecoder(image_decoder_program(), bounds);
    }
    static std::filesystem::path make() {
        std::string pattern = "/tmp/quelm-decoder-test-XXXXXX";
        return ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    }
};

TEST_F(ImageDecoderProcessTest, PicturesComeBackAsInProcess) {
    const auto process = decoder({256, std::chrono::seconds(20)});
    auto image = process.decode(png(3, 2, 6, kRgba), 100, {});
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image.value().width, 3u);
    EXPECT_EQ(image.value().height, 2u);
    EXPECT_EQ(image.value().rgba, kRgba);
    // Taller than the rows the decoder writes at once, with and without
    // alpha: every row arrives, in its place.
    for (const std::uint8_t colour_type : {std::uint8_t{6}, std::uint8_t{2}}) {
        const std::uint32_t channels = colour_type == 6 ? 4 : 3;
        Bytes samples(std::size_t{3} * 1000 * channels);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        const Bytes tall = png(3, 1000, colour_type, samples);
        auto expected = decode_with_pixbuf(tall, 100000);
        ASSERT_TRUE(expected) << expected.error().text;
        auto got = process.decode(tall, 100000, {});
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got.value().height, 1000u);
        EXPECT_EQ(got.value().rgba, expected.value().packed_rgba()) << "colour type " << int{colour_type};
    }
    // A hundred thousand frames on a canvas of 64 × 64: the first is decoded.
    auto first = process.decode(gif(64, 100000), 100000, {});
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first.value().rgba.size(), std::size_t{64} * 64 * 4);
    EXPECT_EQ(Bytes(first.value().rgba.begin(), first.value().rgba.begin() + 4), (Bytes{255, 0, 0, 255}));
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                            "<rect width='20' height='10' fill='#00f'/></svg>";
    auto drawn = process.decode(text(svg), 100000, {});
    ASSERT_TRUE(drawn) << drawn.error();
    EXPECT_EQ(drawn.value().width, 20u);
    EXPECT_EQ(Bytes(drawn.value().rgba.begin(), drawn.value().rgba.begin() + 4), (Bytes{0, 0, 255, 255}));
}

TEST_F(ImageDecoderProcessTest, EachBoundEndsTheDecoderWithARefusalThatNamesIt) {
    std::stop_source given_up;
    given_up.request_stop();
    struct Case {
        const char* what;
        DecoderBounds bounds;
        Bytes bytes;
        std::stop_token stop;
        std::string error_start;
    };
    const Case cases[] = {
        {"a header of 60000 × 60000", {256, std::chrono::seconds(20)}, png(60000, 60000, 6, Bytes(0)), {},
         "the picture has 60000 × 60000 pixels; at most 3000000 are allowed."},
        {"an SVG without end", {256, std::chrono::seconds(2)}, text(kEndlessSvg), {},
         "decoding the picture took longer than 2 s."},
        // The decoder with its libraries takes some 16 MiB of address space
        // before the picture's 11.4 MiB of pixels.
        {"more memory than allowed", {20, std::chrono::seconds(20)}, png(2000, 1500, 6, Bytes(12'000'000, 3)), {},
         "decoding the picture needed more than 20 MiB."},
        {"bytes that are no picture", {256, std::chrono::seconds(20)}, text("hallo"), {},
         "the bytes are no picture that can be read: "},
        {"a decode given up", {256, std::chrono::seconds(20)}, png(3, 2, 6, kRgba), given_up.get_token(),
         "decoding the picture was given up."},
    };
    for (const auto& c : cases) {
        const std::string answer = refusal(decoder(c.bounds), c.bytes, 3'000'000, c.stop);
        EXPECT_EQ(answer.rfind(c.error_start, 0), 0u) << c.what << ": " << answer;
    }
}

TEST_F(ImageDecoderProcessTest, AnXpmGivesItsPixelsAndLeavesNoFileBehind) {
    const OwnTemporaryFolder tmp;
    {
        const auto process = tmp.decoder({256, std::chrono::seconds(20)});
        for (int i = 0; i < 20; ++i) {
            auto image = process.decode(text(kXpm), 100, {});
            ASSERT_TRUE(image) << image.error();
            EXPECT_EQ(image.value().width, 2u);
            EXPECT_EQ(image.value().rgba, kXpmRgba);
        }
        // While the decoder runs, its own folder is all it has there, empty.
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.path))
            if (!entry.is_directory()) left.push_back(entry.path());
        EXPECT_EQ(left, std::vector<std::filesystem::path>());
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "the decoder's folder outlived it";
}

TEST_F(ImageDecoderProcessTest, NoPictureReachesTheNextAndAtOnceEachGetsItsOwn) {
    // One decoder for all: a picture that ran into a bound leaves the next
    // one its whole bounds and a decoder that works.
    const auto process = decoder({20, std::chrono::seconds(2)});
    EXPECT_EQ(refusal(process, text(kEndlessSvg), 3'000'000), "decoding the picture took longer than 2 s.");
    EXPECT_EQ(refusal(process, png(2000, 1500, 6, Bytes(12'000'000, 3)), 3'000'000),
              "decoding the picture needed more than 20 MiB.");
    EXPECT_EQ(refusal(process, text(kEndlessSvg), 3'000'000), "decoding the picture took longer than 2 s.");
    auto after = process.decode(png(3, 2, 6, kRgba), 100, {});
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(after.value().rgba, kRgba);

    // Eight threads at once, each with pictures of its own colour.
    std::vector<std::string> wrong(8);
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < wrong.size(); ++t)
            threads.emplace_back([&, t] {
                const auto value = static_cast<std::uint8_t>(30 * t + 1);
                const Bytes rgba(std::size_t{64} * 64 * 4, value);
                for (int i = 0; i < 5; ++i) {
                    auto image = process.decode(png(64, 64, 6, rgba), 100000, {});
                    if (!image) wrong[t] = image.error();
                    else if (image.value().rgba != rgba) wrong[t] = "other pixels";
                }
            });
    }
    EXPECT_EQ(wrong, std::vector<std::string>(8));
}

// The decoder servers this test process has started.
std::vector<pid_t> decoder_servers() {
    const auto program = std::filesystem::canonical(image_decoder_program());
    std::vector<pid_t> servers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        if (stat >> pid >> name >> state >> parent && parent == ::getpid() &&
            std::filesystem::read_symlink(entry.path() / "exe", error) == program)
            servers.push_back(std::stoi(pid));
    }
    return servers;
}

TEST_F(ImageDecoderProcessTest, ADecoderServerThatDiedIsStartedAgainAndLeavesNothingBehind) {
    const OwnTemporaryFolder tmp;
    {
        const auto process = tmp.decoder({256, std::chrono::seconds(20)});
        ASSERT_TRUE(process.decode(png(3, 2, 6, kRgba), 100, {}));
        const std::vector<pid_t> servers = decoder_servers();
        ASSERT_EQ(servers.size(), 1u);
        // Killed, it cannot remove its folder itself.
        ::kill(servers.front(), SIGKILL);
        auto image = process.decode(png(3, 2, 6, kRgba), 100, {});
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image.value().rgba, kRgba);
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "a folder of the killed server was left behind";
}

// A server that is alive but answers nothing (stopped here) cannot hold a
// picture past its deadline: the call fails, the server is ended, and the
// next picture gets one that works.
TEST_F(ImageDecoderProcessTest, AStuckDecoderServerIsEndedAndTheNextPictureDecoded) {
    const OwnTemporaryFolder tmp;
    const auto process = tmp.decoder({256, std::chrono::seconds(1)});
    ASSERT_TRUE(process.decode(png(3, 2, 6, kRgba), 100, {}));
    const std::vector<pid_t> servers = decoder_servers();
    ASSERT_EQ(servers.size(), 1u);
    ASSERT_EQ(::kill(servers.front(), SIGSTOP), 0);
    EXPECT_FALSE(process.decode(png(3, 2, 6, kRgba), 100, {}));
    auto image = process.decode(png(3, 2, 6, kRgba), 100, {});
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image.value().rgba, kRgba);
    EXPECT_EQ(::kill(servers.front(), 0), -1) << "the stuck server is gone";
}

TEST_F(ImageDecoderProcessTest, NoDecoderOutlivesTheProgram) {
    struct Case {
        const char* what;
        int signal;  // 0: the program exits by itself
    };
    for (const Case& c : {Case{"SIGKILL", SIGKILL}, Case{"SIGTERM", SIGTERM}, Case{"an exit", 0}}) {
        const std::string mark = "QUELM_DECODER_TEST=" + std::to_string(::getpid()) + "-" + c.what;
        int go[2];  // written to when the program is to exit
        ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
        const pid_t program = ::fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            // The program: two decodes that would run for a minute.
            ::putenv(const_cast<char*>(mark.c_str()));
            const auto process = decoder({256, std::chrono::seconds(60)});
            std::vector<std::jthread> decodes;
            for (int i = 0; i < 2; ++i)
                decodes.emplace_back([&] { (void)process.decode(text(kEndlessSvg), 3'000'000, {}); });
            char byte = 0;
            (void)::read(go[0], &byte, 1);
            std::_Exit(0);
        }
        // The pictures' processes (and the server that forked them).
        EXPECT_TRUE(within_a_minute([&] { return processes_marked(mark).size() >= 2; })) << c.what;
        if (c.signal != 0) ::kill(program, c.signal);
        else EXPECT_EQ(::write(go[1], "x", 1), 1);
        ::close(go[0]);
        ::close(go[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        EXPECT_TRUE(within_a_minute([&] { return processes_marked(mark).empty(); }))
            << c.what << ": " << processes_marked(mark).size() << " decoders outlived the program";
    }
}

TEST_F(ImageDecoderProcessTest, AMissingDecoderProgramIsSaidSo) {
    const ProcessImageDecoder missing("/nirgends/quelm-image-decoder");
    EXPECT_EQ(refusal(missing, png(3, 2, 6, kRgba), 100),
              "the picture decoder /nirgends/quelm-image-decoder cannot be run: No such file or directory.");
}

}  // namespace
}  // namespace shell::gtk
