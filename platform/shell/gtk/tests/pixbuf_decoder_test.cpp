// Pictures decoded with gdk-pixbuf for the page: exact RGBA pixels from
// PNG, an added alpha channel for pictures without one, and clear refusals
// of bytes that are no picture and of pictures over the pixel limit, which
// are refused from their header before any pixel is decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../src/pixbuf_decoder.hpp"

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
// data goes into stored (uncompressed) deflate blocks: small pictures only.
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
    Bytes zlib{0x78, 0x01, 0x01};  // one final stored block
    const auto length = static_cast<std::uint16_t>(raw.size());
    zlib.insert(zlib.end(), {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                             static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)});
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    put32(zlib, adler32(raw));
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

TEST(PixbufDecoderTest, APngGivesItsExactPixels) {
    const Bytes rgba{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 250, 251, 252, 253, 1, 2, 3, 4};
    auto image = PixbufDecoder().decode(png(3, 2, 6, rgba), 100);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image.value().width, 3u);
    EXPECT_EQ(image.value().height, 2u);
    EXPECT_EQ(image.value().rgba, rgba);
}

TEST(PixbufDecoderTest, APictureWithoutAlphaIsOpaque) {
    auto image = PixbufDecoder().decode(png(2, 1, 2, {9, 8, 7, 6, 5, 4}), 100);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image.value().rgba, (Bytes{9, 8, 7, 255, 6, 5, 4, 255}));
}

TEST(PixbufDecoderTest, WhatIsNoPictureOrTooLargeIsRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error_start;
    };
    Bytes broken = png(3, 2, 6, Bytes(24, 1));
    broken[20] ^= 0xff;  // the header's checksum no longer fits
    // The header claims 5000 × 5000; the data would not even be there.
    Bytes huge = png(5000, 5000, 6, Bytes(0));
    const Case cases[] = {
        {"nothing", {}, "there are no bytes to decode."},
        {"text", Bytes{'h', 'a', 'l', 'l', 'o'}, "the bytes are no picture that can be read: "},
        {"a damaged PNG", broken, "the bytes are no picture that can be read: "},
        {"too many pixels", huge, "the picture has 5000 × 5000 pixels; at most 1000000 are allowed."},
    };
    for (const auto& c : cases) {
        auto image = PixbufDecoder().decode(c.bytes, 1000000);
        ASSERT_FALSE(image) << c.what;
        EXPECT_EQ(image.error().rfind(c.error_start, 0), 0u) << c.what << ": " << image.error();
    }
}

}  // namespace
}  // namespace shell::gtk
