#!/usr/bin/env python3
"""Decodes icons/icon.png into raw RGBA pixels for the program.

    png_zu_rgba.py <icon.png> <out.rgba> <width> <height>

Accepts exactly what the icon must be: 8-bit RGBA, not interlaced, of the
given size. Anything else fails the build with a message.
"""
import struct
import sys
import zlib


def fail(text):
    sys.exit("png_zu_rgba: " + text)


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("not a PNG file")
    pos = 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(raw, width, height, bpp=4):
    stride = width * bpp
    out = bytearray()
    previous = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(left, up, corner)) & 0xFF
            elif kind != 0:
                fail("unknown filter type %d" % kind)
        out += line
        previous = line
    return bytes(out)


def main(source, target, want_width, want_height):
    data = open(source, "rb").read()
    header, idat = None, b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if header is None:
        fail("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if (width, height) != (want_width, want_height):
        fail("the icon is %dx%d, not %dx%d" % (width, height, want_width, want_height))
    if depth != 8 or colour != 6 or interlace != 0:
        fail("the icon must be 8-bit RGBA without interlacing")
    pixels = unfilter(zlib.decompress(idat), width, height)
    with open(target + ".neu", "wb") as f:
        f.write(pixels)
    import os
    os.replace(target + ".neu", target)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        fail("usage: png_zu_rgba.py <icon.png> <out.rgba> <width> <height>")
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
