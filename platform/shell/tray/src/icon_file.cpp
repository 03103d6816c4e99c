/*
 * Encodes a Pixmap's RGBA picture as a PNG byte stream and writes it into a folder. png_of lays
 * out unfiltered rows, compresses them with GIO's zlib converter through deflated, and wraps them
 * in header, data and end chunks via chunk. write_icon_file writes a temporary file first and
 * renames it, so the target name is given only to a file whose write succeeded.
 */
#include "shell/tray/icon_file.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <gio/gio.h>

namespace shell::tray {

namespace {

// Bitwise CRC, low bit first: 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is XORed in without a branch. The register starts at all ones and
// the caller inverts the result.
std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0xffffffffu) {
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Big-endian, most significant byte first: 16 becomes 00 00 00 10.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts only data; start marks the type, so the CRC covers type and data but not the
// length. IEND's empty data gives length 0.
void chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32_of(out.data() + start, out.size() - start) ^ 0xffffffffu);
}

// Level 1, zlib format. The buffer starts at input size plus 1% plus 64 (10000 bytes: 10164) and
// doubles when full. INPUT_AT_END on every call lets the stream finish; out is cut to what was
// written.
std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& raw) {
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 1);
    std::vector<std::uint8_t> out(raw.size() + raw.size() / 100 + 64);
    gsize read = 0;
    gsize written = 0;
    std::size_t in_offset = 0;
    std::size_t out_offset = 0;
    for (;;) {
        if (out_offset == out.size()) out.resize(out.size() * 2);
        GConverterResult result = g_converter_convert(
            G_CONVERTER(compressor), raw.data() + in_offset, raw.size() - in_offset, out.data() + out_offset,
            out.size() - out_offset, G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
        in_offset += read;
        out_offset += written;
        if (result == G_CONVERTER_FINISHED || result == G_CONVERTER_ERROR) break;
    }
    g_object_unref(compressor);
    out.resize(out_offset);
    return out;
}

}  // namespace

std::vector<std::uint8_t> png_of(const Pixmap& pixmap) {
    // Each row starts with filter type 0 (none).
    const RgbaPicture& picture = *pixmap.picture();
    // Widened before multiplying. With its filter byte each row takes one more: a 16x16 picture
    // gives 16 rows of 65 bytes, 1040 bytes.
    const std::size_t row_bytes = std::size_t{picture.width} * 4;
    std::vector<std::uint8_t> rows;
    rows.reserve((row_bytes + 1) * picture.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        rows.push_back(0);
        const auto row = picture.rgba.begin() + static_cast<std::ptrdiff_t>(y * row_bytes);
        rows.insert(rows.end(), row, row + static_cast<std::ptrdiff_t>(row_bytes));
    }
    std::vector<std::uint8_t> header;
    // IHDR is 13 bytes: width and height big-endian, then five one-byte fields.
    put32(header, picture.width);
    put32(header, picture.height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", deflated(rows));
    chunk(png, "IEND", {});
    return png;
}

// Name "tray" writes ".tray.png.part", then renames it to "tray.png", replacing any file there. On
// failure the temporary file is removed, ignoring errors.
Status write_icon_file(const std::filesystem::path& folder, const std::string& name, const Pixmap& pixmap) {
    const auto target = folder / (name + ".png");
    const auto temporary = folder / ("." + name + ".png.part");
    const auto bytes = png_of(pixmap);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing before the check makes flush errors show in the stream state.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return fail("cannot write the tray icon file " + temporary.string());
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return fail("cannot put the tray icon file in place at " + target.string() + ": " + error.message());
    }
    return result::ok_unit;
}

}  // namespace shell::tray
