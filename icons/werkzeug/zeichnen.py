#!/usr/bin/env python3
"""Draws the application icon and writes it as icons/icon.png.

An opaque rounded square on a transparent background: a diagonal gradient
with a light ring and a tail (a Q), every edge softened by coverage, so
that the border pixels are partly transparent. Run it again after changing
the artwork, then rebuild icons/icon.icns with
    png2icns icons/icon.icns icons/icon.png
"""
import math
import struct
import sys
import zlib

SIZE = 512
MARGIN = 24          # transparent border around the square
RADIUS = 104         # corner radius of the square
TOP = (28, 122, 140)     # colour at the top left
BOTTOM = (22, 58, 110)   # colour at the bottom right
RING = (244, 248, 250)


def coverage(distance):
    """Signed distance (negative inside) to the fraction of a pixel covered."""
    return min(1.0, max(0.0, 0.5 - distance))


def rounded_square(x, y):
    half = (SIZE - 2 * MARGIN) / 2
    cx = cy = SIZE / 2
    qx = abs(x - cx) - (half - RADIUS)
    qy = abs(y - cy) - (half - RADIUS)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - RADIUS


def ring(x, y):
    r = math.hypot(x - SIZE / 2, y - SIZE / 2 + 10)
    return abs(r - 120) - 30


def tail(x, y):
    # A capsule from the ring's lower right outwards.
    ax, ay, bx, by = 340, 330, 378, 374
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - t * dx, py - t * dy) - 26


def pixel(x, y):
    cx, cy = x + 0.5, y + 0.5
    square = coverage(rounded_square(cx, cy))
    if square == 0.0:
        return (0, 0, 0, 0)
    t = (cx + cy) / (2 * SIZE)
    base = [a + (b - a) * t for a, b in zip(TOP, BOTTOM)]
    mark = max(coverage(ring(cx, cy)), coverage(tail(cx, cy)))
    colour = [b + (r - b) * mark for b, r in zip(base, RING)]
    return (*(round(c) for c in colour), round(255 * square))


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main(out):
    rows = [bytes(v for x in range(SIZE) for v in pixel(x, y)) for y in range(SIZE)]
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "icons/icon.png")
