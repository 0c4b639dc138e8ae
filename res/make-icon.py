#!/usr/bin/env python3
"""Draws icon 128, a camera eye: a dark camera body with a blue iris lens and a highlight.

Writes res/icon128.png (64 x 64, RGBA). Standard library only; shapes are supersampled 4x
for smooth edges.

With --hicolor DIR it writes the desktop's icon theme instead: the same shapes as a scalable
SVG and as PNGs of the usual sizes, DIR/scalable/apps/NAME.svg and DIR/NxN/apps/NAME.png.
"""
import argparse
import math
import struct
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


def pixel(x, y, scale=1):
    """The supersampled pixel (x, y) of an icon drawn `scale` times as large as SIZE."""
    total = [0, 0, 0, 0]
    for sy in range(SUPER):
        for sx in range(SUPER):
            px = (x + (sx + 0.5) / SUPER) / scale
            py = (y + (sy + 0.5) / SUPER) / scale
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


def png_of_size(size):
    rows = [[pixel(x, y, size / SIZE) for x in range(size)] for y in range(size)]
    return png(size, size, rows)


def svg():
    """The shapes of colour_at and the highlight of pixel, in the same 64-unit coordinates."""
    cx, cy = SIZE / 2, SIZE / 2 + 3
    shade_top = int(70 - 25 * (9 - 16) / 40)     # colour_at's body shade, at the bump's top
    shade_bottom = 45

    def hex_colour(r, g, b):
        return f"#{r:02x}{g:02x}{b:02x}"

    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">
  <defs>
    <linearGradient id="body" gradientUnits="userSpaceOnUse" x1="0" y1="9" x2="0" y2="56">
      <stop offset="0" stop-color="{hex_colour(shade_top, shade_top, shade_top + 10)}"/>
      <stop offset="1" stop-color="{hex_colour(shade_bottom, shade_bottom, shade_bottom + 10)}"/>
    </linearGradient>
    <radialGradient id="iris" gradientUnits="userSpaceOnUse" cx="{cx:g}" cy="{cy:g}" r="15">
      <stop offset="{5 / 15:.4f}" stop-color="{hex_colour(40, 150, 230)}"/>
      <stop offset="1" stop-color="{hex_colour(80, 60, 170)}"/>
    </radialGradient>
  </defs>
  <rect x="20" y="9" width="16" height="8" fill="url(#body)"/>
  <rect x="4" y="16" width="56" height="40" rx="8" fill="url(#body)"/>
  <circle cx="{cx:g}" cy="{cy:g}" r="18" fill="{hex_colour(200, 205, 215)}"/>
  <circle cx="{cx:g}" cy="{cy:g}" r="15" fill="url(#iris)"/>
  <circle cx="{cx:g}" cy="{cy:g}" r="5" fill="{hex_colour(10, 10, 20)}"/>
  <circle cx="27" cy="30" r="3" fill="#ffffff"/>
</svg>
"""


HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def write_hicolor(theme, name):
    scalable = theme / "scalable" / "apps"
    scalable.mkdir(parents=True, exist_ok=True)
    (scalable / f"{name}.svg").write_text(svg())
    for size in HICOLOR_SIZES:
        folder = theme / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / f"{name}.png").write_bytes(png_of_size(size))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", nargs="?", type=Path, default=Path(__file__).with_name("icon128.png"))
    parser.add_argument("--hicolor", type=Path, metavar="DIR", help="write the icon theme into DIR")
    parser.add_argument("--name", default="org.quorvane.Quorvane", help="icon name in the theme")
    args = parser.parse_args()
    if args.hicolor:
        write_hicolor(args.hicolor, args.name)
    else:
        args.out.write_bytes(png_of_size(SIZE))


if __name__ == "__main__":
    main()
