// Prints what decoding a page's picture in a process of its own costs:
// PNGs of 2000 × 1500, 64 × 64 and 1 × 1 through quelm-image-decoder
// against gdk-pixbuf in this process (the median of many runs), the first
// picture, which starts the decoder server, 20 small pictures handed over
// at once and decoded two at a time as the bridge does, and for each
// hostile picture how long its process ran, its peak memory and its answer.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "decoder_server_link.hpp"
#include "pixbuf_decoding.hpp"
#include "process_image_decoder.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

void put32(Bytes& out, std::uint32_t value) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void chunk(Bytes& png, const char* kind, const Bytes& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), kind, kind + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// The signature and the header of an 8-bit RGBA PNG.
Bytes png_start(std::uint32_t width, std::uint32_t height) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk(png, "IHDR", header);
    return png;
}

// An RGBA PNG whose rows come from `row_of`, compressed row by row, so
// that even a huge picture never lies in memory whole.
template <class Row>
Bytes png(std::uint32_t width, std::uint32_t height, Row row_of) {
    Bytes png = png_start(width, height);
    z_stream stream{};
    deflateInit(&stream, 6);
    Bytes compressed, buffer(1 << 16);
    for (std::uint32_t y = 0; y <= height; ++y) {
        Bytes row;
        if (y < height) {
            row.push_back(0);
            Bytes pixels = row_of(y);
            row.insert(row.end(), pixels.begin(), pixels.end());
        }
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            compressed.insert(compressed.end(), buffer.begin(), buffer.end() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", {});
    return png;
}

Bytes header_only_png(std::uint32_t width, std::uint32_t height) {
    Bytes png = png_start(width, height);
    chunk(png, "IDAT", {});
    return png;
}

// An Apple icon file of one PNG, which gdk-pixbuf decodes before it
// tells the size.
Bytes icns(const Bytes& png) {
    Bytes icns{'i', 'c', 'n', 's'};
    put32(icns, static_cast<std::uint32_t>(16 + png.size()));
    icns.insert(icns.end(), {'i', 'c', '1', '0'});
    put32(icns, static_cast<std::uint32_t>(8 + png.size()));
    icns.insert(icns.end(), png.begin(), png.end());
    return icns;
}

Bytes gif(std::uint16_t size, std::size_t frames) {
    Bytes gif{'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
              static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8), 0x80, 0, 0,
              255, 0, 0, 0, 0, 255};
    for (std::size_t i = 0; i < frames; ++i) {
        gif.insert(gif.end(), {0x21, 0xf9, 4, 0, 10, 0, 0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2});
        gif.insert(gif.end(), {2, static_cast<std::uint8_t>(i % 2 ? 0x4c : 0x44), 0x01, 0});
    }
    gif.push_back(0x3b);
    return gif;
}

Bytes text(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string nested_use() {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                      "width='100' height='100'><defs><rect id='l0' width='1' height='1'/>";
    for (int level = 1; level <= 7; ++level) {
        svg += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i) svg += "<use xlink:href='#l" + std::to_string(level - 1) + "'/>";
        svg += "</g>";
    }
    return svg + "</defs><use xlink:href='#l7'/></svg>";
}

std::string blurred_rectangles() {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='1732' height='1732'>"
                      "<filter id='b'><feGaussianBlur stdDeviation='200'/></filter>";
    for (int i = 0; i < 400; ++i) svg += "<rect width='1732' height='1732' fill='#123' filter='url(#b)'/>";
    return svg + "</svg>";
}

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Both ways of decoding one picture, in turn within each run, so that a
// change of the machine's load between them falls on both alike. The
// server is started before, as it is after a program's first picture.
void compare(const char* what, const Bytes& picture, int runs) {
    const shell::gtk::ProcessImageDecoder process(shell::gtk::image_decoder_program());
    (void)process.decode(picture, 3'000'000, {});
    std::vector<double> in_process, through_process, overhead;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        // Packed into memory of its own, as the program keeps a picture.
        auto decoded = shell::gtk::decode_with_pixbuf(picture, 3'000'000);
        if (decoded) (void)decoded->packed_rgba();
        in_process.push_back(milliseconds(Clock::now() - start));
        start = Clock::now();
        auto image = process.decode(picture, 3'000'000, {});
        through_process.push_back(milliseconds(Clock::now() - start));
        if (!image) std::printf("  failed: %s\n", image.error().c_str());
        overhead.push_back(through_process.back() - in_process.back());
    }
    std::printf("%s (%zu bytes), median of %d runs:\n", what, picture.size(), runs);
    std::printf("  in this process                  %8.2f ms\n", median(in_process));
    std::printf("  through the decoder process      %8.2f ms  (overhead %+.2f ms, %+.0f %%)\n",
                median(through_process), median(overhead), 100 * median(overhead) / median(in_process));
}

// A fresh decoder's first picture: the server's start and its loading of
// every loader, then the picture.
void first_picture(const Bytes& picture, int runs) {
    std::vector<double> first;
    for (int i = 0; i < runs; ++i) {
        const shell::gtk::ProcessImageDecoder process(shell::gtk::image_decoder_program());
        const auto start = Clock::now();
        (void)process.decode(picture, 3'000'000, {});
        first.push_back(milliseconds(Clock::now() - start));
    }
    std::printf("The first picture of a decoder, a 64 × 64 PNG (starts the server), median of %d: %8.2f ms\n", runs,
                median(first));
}

// Twenty pictures handed over at once, decoded two at a time as the
// bridge's workers do: the time until the last is back.
void twenty_at_once(const Bytes& picture, int runs) {
    const shell::gtk::ProcessImageDecoder process(shell::gtk::image_decoder_program());
    (void)process.decode(picture, 3'000'000, {});
    std::vector<double> all;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        {
            std::vector<std::jthread> workers;
            for (int w = 0; w < 2; ++w)
                workers.emplace_back([&] {
                    for (int p = 0; p < 10; ++p)
                        if (!process.decode(picture, 3'000'000, {})) std::printf("  failed\n");
                });
        }
        all.push_back(milliseconds(Clock::now() - start));
    }
    std::printf("20 PNGs of 64 × 64 at once, two at a time, median of %d: %8.2f ms for all\n", runs, median(all));
}

void hostile(const char* what, const Bytes& bytes, const shell::gtk::DecoderBounds& bounds) {
    const shell::gtk::ProcessImageDecoder process(shell::gtk::image_decoder_program(), bounds);
    (void)process.decode(png(1, 1, [](std::uint32_t) { return Bytes{1, 2, 3, 4}; }), 1, {});
    const auto start = Clock::now();
    auto ran = process.run(bytes, 3'000'000, {});
    const double ms = milliseconds(Clock::now() - start);
    if (!ran) {
        std::printf("%-44s %s\n", what, ran.error().c_str());
        return;
    }
    const os::FilterExit& ended = ran->ended;
    std::string answer;
    if (ended.timed_out) {
        answer = "ended at the deadline";
    } else if (!ended.exited) {
        answer = "ended by signal " + std::to_string(ended.status);
    } else {
        answer = ran->answer.substr(0, 70);
    }
    std::printf("%-44s %9.1f ms %8.1f MiB peak  %s\n", what, ms, static_cast<double>(ended.peak_memory_kib) / 1024,
                answer.c_str());
}

}  // namespace

int main() {
    const shell::gtk::DecoderBounds bounds;
    // A picture's process shares the server's memory, which its peak
    // includes.
    std::printf("Hostile pictures through the decoder process (bounds: %llu MiB, %lld s):\n",
                static_cast<unsigned long long>(bounds.memory_mib), static_cast<long long>(bounds.time.count()));
    hostile("PNG header of 60000 × 60000 (57 bytes)", header_only_png(60000, 60000), bounds);
    hostile("ICNS holding a PNG of 12000 × 12000",
            icns(png(12000, 12000, [](std::uint32_t) { return Bytes(12000 * 4, 0); })), bounds);
    hostile("SVG feTurbulence of 100000 octaves",
            text("<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'><filter id='f'>"
                 "<feTurbulence baseFrequency='0.01' numOctaves='100000'/></filter>"
                 "<rect width='1000' height='1000' filter='url(#f)'/></svg>"),
            bounds);
    hostile("SVG of nested use (10^7 references)", text(nested_use()), bounds);
    hostile("SVG of 400 blurred full-size rectangles", text(blurred_rectangles()), bounds);
    hostile("GIF of 100000 frames on 64 × 64", gif(64, 100000), bounds);
    hostile("GIF of 2000 frames on 1732 × 1732", gif(1732, 2000), bounds);
    std::printf("\n");
    const Bytes picture = png(2000, 1500, [](std::uint32_t y) {
        Bytes row(2000 * 4);
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<std::uint8_t>((x * 3 + y * 5) ^ (x >> 7));
        return row;
    });
    compare("A 2000 × 1500 PNG", picture, 41);
    const Bytes small = png(64, 64, [](std::uint32_t y) { return Bytes(64 * 4, static_cast<std::uint8_t>(y)); });
    compare("A 64 × 64 PNG", small, 101);
    // What handing over a picture costs, with next to nothing to decode.
    compare("A 1 × 1 PNG", png(1, 1, [](std::uint32_t) { return Bytes{1, 2, 3, 4}; }), 101);
    std::printf("\n");
    first_picture(small, 11);
    twenty_at_once(small, 21);

    return 0;
}
