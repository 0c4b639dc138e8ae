#!/usr/bin/env python3
"""Draws icon 128, a camera eye: a dark camera body with a blue iris lens and a highlight.

Writes res/icon128.png (64 x 64, RGBA). Standard library only; shapes are supersampled 4x
for smooth edges.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 64
SUPER = 4


def colour_at(x, y):
    """RGBA of the point (x, y) in icon coordinates 0..SIZE."""
    cx, cy = SIZE / 2, SIZE / 2 + 3
    # camera body: rounded rectangle
    left, top, right, bottom, radius = 4, 16, 60, 56, 8
    qx = min(max(x, left + radius), right - radius)
    qy = min(max(y, top + radius), bottom - radius)
    in_body = math.hypot(x - qx, y - qy) <= radius
    # viewfinder bump on top
    in_bump = 20 <= x <= 36 and 9 <= y <= 17
    d = math.hypot(x - cx, y - cy)
    if d <= 5:
        return (10, 10, 20, 255)                      # pupil
    if d <= 15:
        t = (d - 5) / 10                              # iris, light blue to deep blue
        return (int(40 + 40 * t), int(150 - 90 * t), int(230 - 60 * t), 255)
    if d <= 18:
        return (200, 205, 215, 255)                   # lens ring
    if in_body or in_bump:
        shade = int(70 - 25 * (y - top) / (bottom - top))
        return (shade, shade, shade + 10, 255)
    if math.hypot(x - 52, y - 22) <= 3:
        return (230, 60, 50, 255)                     # recording light
    return (0, 0, 0, 0)


def pixel(x, y):
    total = [0, 0, 0, 0]
    for sy in range(SUPER):
        for sx in range(SUPER):
            px = x + (sx + 0.5) / SUPER
            py = y + (sy + 0.5) / SUPER
            c = colour_at(px, py)
            # highlight on the lens
            if math.hypot(px - 27, py - 30) <= 3:
                c = (255, 255, 255, 255)
            alpha = c[3]
            total[0] += c[0] * alpha
            total[1] += c[1] * alpha
            total[2] += c[2] * alpha
            total[3] += alpha
    n = SUPER * SUPER
    a = total[3]
    if a == 0:
        return (0, 0, 0, 0)
    return (total[0] // a, total[1] // a, total[2] // a, a // n)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("icon128.png")
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    out.write_bytes(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
