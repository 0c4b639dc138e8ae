#!/usr/bin/env python3
"""Draws bitmaps 131, 132 and 133, the images of the three brush-size buttons.

Each is 24 x 24 pixels, 4 bits per pixel with the standard 16-colour palette: a light grey
background with a black filled disc in the middle, 4, 8 and 12 pixels across. Writes
res/brush131.bmp, res/brush132.bmp and res/brush133.bmp, or into the folder given as the first
argument. Standard library only.
"""
import struct
import sys
from pathlib import Path

SIZE = 24
BRUSHES = {131: 4, 132: 8, 133: 12}

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK = 0
LIGHT_GREY = 7


def disc(diameter):
    """Rows of colour indices, top row first: the pixels whose centres lie inside the disc."""
    centre = SIZE / 2
    radius = diameter / 2
    return [[BLACK if (x + 0.5 - centre) ** 2 + (y + 0.5 - centre) ** 2 < radius ** 2 else LIGHT_GREY
             for x in range(SIZE)] for y in range(SIZE)]


def bmp(rows):
    """An uncompressed 4-bit BMP file of the rows, stored bottom row first."""
    stride = (SIZE * 4 + 31) // 32 * 4
    pixels = bytearray()
    for row in reversed(rows):
        packed = bytes((row[x] << 4) | row[x + 1] for x in range(0, SIZE, 2))
        pixels += packed + bytes(stride - len(packed))
    table = b"".join(struct.pack("<4B", blue, green, red, 0) for red, green, blue in PALETTE)
    offset = 14 + 40 + len(table)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, len(pixels), 0, 0, 0, 0)
    return file_header + info_header + table + bytes(pixels)


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    for number, diameter in BRUSHES.items():
        (folder / f"brush{number}.bmp").write_bytes(bmp(disc(diameter)))


if __name__ == "__main__":
    main()
