#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz programs: good files of every form and the damaged
ones the tests know, one folder per seed set under the folder given (default: ./seeds).

Seed sets: settings ("QRVN.INI"), options ("QUORVANE.CONF"), masks ("MASK.BIN"), bmp (whole BMP files), frame-pairs
(the input of fuzz/frame_comparison.cpp: threshold, cell pattern, reference length, then
two frames from their info headers on). A fuzz program names the sets it starts from in a first
line "// Seeds: set ...".
"""

import struct
import sys
from pathlib import Path

# ---- "QRVN.INI" ----


def flag(value):
    return struct.pack("<i", value)


def number(value):
    return struct.pack("<h", value)


def name(text, form="auto"):
    """Length prefix and characters; `form` forces a longer prefix than the length needs."""
    data = text.encode("latin-1")
    n = len(data)
    if form == "auto":
        form = "byte" if n < 0xFF else "word" if n < 0xFFFE else "dword"
    if form == "byte":
        return bytes([n]) + data
    if form == "word":
        return b"\xff" + struct.pack("<H", n) + data
    return b"\xff\xff\xff" + struct.pack("<I", n) + data


def wide_name(text):
    units = text.encode("utf-16-le")
    return b"\xff\xfe\xff" + bytes([len(units) // 2]) + units


def settings(avi="TEST.AVI", picture="TEST.BMP", flag_value=1, numbers=(20, 30, 10, 60, 10),
             motion_avi=None):
    frame_rate, interval, avi_length, area, colour = numbers
    return b"".join([
        flag(1), number(frame_rate), avi if isinstance(avi, bytes) else name(avi), name(picture),
        flag(0), flag(flag_value), number(interval), flag(0),
        flag(0), flag(1), flag(0), number(avi_length), motion_avi or name("MOVE_.AVI"),
        flag(0), flag(0), flag(1), name("MOVE_.BMP"),
        flag(0), flag(0), name("ALARM1.WAV"),
        flag(0), flag(1), flag(0), name(" "),
        flag(0), name("CAM_PROT.TXT"),
        flag(1), flag(0), number(area), number(colour),
    ])


def letters(n):
    return "".join(chr(ord("a") + i % 20) for i in range(n))


def settings_seeds():
    defaults = settings()
    assert len(defaults) == 146
    seeds = {
        "defaults": defaults,
        "name-0": settings(avi=""),
        "name-199": settings(avi=letters(199), picture=letters(199)),
        "name-300": settings(avi=name(letters(300), "word")),
        "name-dword-prefix": settings(avi=name("LONG.AVI", "dword")),
        "name-wide": settings(avi=wide_name("WIDE.AVI")),
        "name-wide-long": settings(motion_avi=wide_name(letters(250))),
        "flag-2": settings(flag_value=2),
        "flag-minus-1": settings(flag_value=-1),
        "numbers-0": settings(numbers=(0, 0, 0, 0, 0)),
        "numbers-negative": settings(numbers=(-5, -5, -32768, -1, 300)),
        "frame-rate-1000": settings(numbers=(1000, 30, 10, 60, 10)),
        "extra-bytes": defaults + b"\x05x\xff\xff\xff",
        "empty": b"",
        "prefix-beyond-the-end": flag(1) + number(20) + b"\xff\x2c\x01abc",
        "huge-length": flag(1) + number(20) + b"\xff\xff\xff\xfe\xff\xff\xffabcd",
        "huge-wide-length": flag(1) + number(20) + b"\xff\xfe\xff\xff\xff\xff\xff\xff\xff\x7fab",
        "wide-marker-twice": flag(1) + number(20) + b"\xff\xfe\xff\xff\xfe\xff\x01a\x00",
        "lone-surrogate": settings(avi=b"\xff\xfe\xff\x02\x00\xd8a\x00"),
    }
    for cut in (3, 7, 15, 60, 145):
        seeds[f"cut-{cut}"] = defaults[:cut]
    return seeds


# ---- "MASK.BIN" ----


def mask(width, height, cells=b""):
    return struct.pack("<hh", width, height) + cells


def mask_seeds():
    sparse = bytearray(320 * 240)
    for i in range(0, len(sparse), 97):
        sparse[i] = 1
    sparse[-1] = 7
    return {
        "0x0": mask(0, 0),
        "2x2": mask(2, 2, b"\x01\x00\x00\x01"),
        "5x3-values": mask(5, 3, bytes([1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 7])),
        "320x240-sparse": mask(320, 240, bytes(sparse)),
        "short": mask(4, 2, b"\x09\x09\x09"),
        "surplus": mask(2, 1, b"\x01\x00\x01\x01\x01"),
        "zero-width": mask(0, 7, b"\x01\x01\x01"),
        "empty": b"",
        "half-a-width": b"\x02",
        "no-complete-height": b"\x02\x00\x02",
        "negative-width": mask(-1, 2, b"\x01\x01"),
        "negative-height": mask(2, -5, b"\x01\x01"),
        "both-negative": mask(-2, -3, b"\x01" * 6),
        "largest-camera": mask(8192, 8192, b"\x01"),
        "one-row-too-many": mask(8192, 8193, b"\x01"),
        "largest-header": mask(32767, 32767, b"\x01"),
    }


# ---- BMP frames ----


class Picture:
    """Pixels as numbers, top row first, the first byte in memory lowest; header fields free."""

    def __init__(self, width, height, bits, fill=0, **fields):
        self.width, self.height, self.bits = width, height, bits
        self.pixels = [fill] * (width * abs(height))
        self.planes = fields.get("planes", 1)
        self.compression = fields.get("compression", 0)
        self.colours_used = fields.get("colours_used", 0)
        self.info_size = fields.get("info_size", 40)
        self.palette_seed = fields.get("palette_seed", 0)

    def at(self, row, column, value):
        self.pixels[row * self.width + column] = value
        return self

    def file(self):
        info = self.info()
        return b"BM" + struct.pack("<IHHI", 14 + len(info), 0, 0, 14 + len(info) - len(self.rows())) + info

    def info(self):
        """The info header, the colour table and the rows: what a frame block holds."""
        rows = abs(self.height)
        row_size = self.row_size()
        entries = self.colours_used or (1 << self.bits if self.bits <= 8 else 0)
        if entries > 256:  # a lying count: the table is not there
            entries = 0
        header = struct.pack("<IiiHHIIiiII", self.info_size, self.width, self.height, self.planes, self.bits,
                             self.compression, row_size * rows, 2835, 2835, self.colours_used, 0)
        header = header.ljust(self.info_size, b"\0")[:max(self.info_size, 0)]
        table = bytes((self.palette_seed + i) & 0xFF for i in range(entries * 4))
        return header + table + self.rows()

    def row_size(self):
        bits = self.bits if self.bits < 8 else 8 * ((self.bits + 7) // 8)
        return (self.width * bits + 31) // 32 * 4

    def rows(self):
        out = bytearray()
        rows = abs(self.height)
        for stored in range(rows):
            row = stored if self.height < 0 else rows - 1 - stored
            values = self.pixels[row * self.width:(row + 1) * self.width]
            line = bytearray()
            if self.bits >= 8:
                size = (self.bits + 7) // 8
                for value in values:
                    line += (value & ((1 << 8 * size) - 1)).to_bytes(size, "little")
            else:
                per_byte = 8 // self.bits
                line = bytearray((len(values) * self.bits + 7) // 8)
                for column, value in enumerate(values):
                    shift = 8 - self.bits * (column % per_byte + 1)
                    line[column // per_byte] |= (value & ((1 << self.bits) - 1)) << shift
            out += line.ljust(self.row_size(), b"\0")
        return bytes(out)


def noise(picture, seed):
    state = seed or 1
    for i in range(len(picture.pixels)):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        picture.pixels[i] = state ^ (state >> 7)
    return picture


def changed(picture, every=3, by=0x404040):
    copy = Picture(picture.width, picture.height, picture.bits)
    copy.__dict__.update({k: v for k, v in picture.__dict__.items() if k != "pixels"})
    copy.pixels = [p ^ by if i % every == 0 else p for i, p in enumerate(picture.pixels)]
    return copy


def frame_pairs():
    """(reference, current) pictures of every form the comparison meets."""
    pairs = {}
    for bits in (8, 15, 16, 24, 32):
        for width in (4, 5, 7):  # 5 and 7 leave padding at the end of the rows
            reference = noise(Picture(width, 3, bits), bits * 31 + width)
            pairs[f"{bits}bit-{width}x3"] = (reference, changed(reference))
    pairs["24bit-162x4-padded"] = (Picture(162, 4, 24, 0x202020), Picture(162, 4, 24, 0x202020).at(3, 161, 0xE0E0E0))
    for bits in (1, 4):
        pairs[f"{bits}bit-5x3"] = (Picture(5, 3, bits), Picture(5, 3, bits, 1))
    pairs["8bit-16-colours"] = (Picture(3, 2, 8, 7, colours_used=16), Picture(3, 2, 8, 7, colours_used=16).at(1, 0, 250))
    pairs["8bit-info-108"] = (Picture(3, 2, 8, 7, info_size=108), Picture(3, 2, 8, 7, info_size=108, palette_seed=99))
    pairs["top-down"] = (Picture(4, -3, 24), Picture(4, -3, 24))
    pairs["compressed"] = (Picture(4, 3, 8, compression=1), Picture(4, 3, 8, compression=1))
    pairs["bit-fields"] = (Picture(4, 3, 16, compression=3), Picture(4, 3, 16, compression=3))
    pairs["no-plane"] = (Picture(4, 3, 24, planes=0), Picture(4, 3, 24, planes=0))
    pairs["no-columns"] = (Picture(0, 3, 24), Picture(0, 3, 24))
    pairs["colours-used-huge"] = (Picture(2, 2, 8, colours_used=0xFFFFFFFF), Picture(2, 2, 8))
    pairs["bit-count-40"] = (Picture(2, 2, 24), Picture(2, 2, 24))
    pairs["current-8bit-against-24bit"] = (Picture(2, 1, 24, colours_used=256), Picture(8, 1, 8).at(0, 3, 0xFF))
    return pairs


def ramp(bits):
    """Pixels whose distance sums from black run through every value, so that any threshold
    meets a pixel exactly at it and one just below."""
    if bits == 16:
        fields = [(r, g, b) for r in range(32) for g in range(64) for b in range(32)]
        by_sum = {}
        for r, g, b in fields:
            by_sum.setdefault(r + g + b, (r << 11) | (g << 5) | b)
        values = [by_sum[k] for k in sorted(by_sum)]
    else:
        size = bits // 8
        values = []
        for k in range(255 * size + 1):
            parts = [min(255, max(0, k - 255 * i)) for i in range(size)]
            values.append(sum(part << (8 * i) for i, part in enumerate(parts)))
    current = Picture(len(values), 1, bits)
    current.pixels = values
    return Picture(len(values), 1, bits), current


def bit_count(block, bits):
    return block[:14] + struct.pack("<H", bits) + block[16:]


def frame_pair_input(reference, current, threshold=10, pattern=0xFF):
    return bytes([threshold, pattern]) + struct.pack("<H", len(reference)) + reference + current


def frame_pair_seeds():
    seeds = {}
    for label, (reference, current) in frame_pairs().items():
        a, b = reference.info(), current.info()
        if label == "bit-count-40":
            a, b = bit_count(a, 40), bit_count(b, 40)
        seeds[label] = frame_pair_input(a, b)
        seeds[label + "-threshold-0-pattern-a5"] = frame_pair_input(a, b, threshold=0, pattern=0xA5)
    a, b = (p.info() for p in frame_pairs()["24bit-5x3"])
    seeds["reference-cut-in-header"] = frame_pair_input(a[:35], b)
    seeds["reference-cut-in-rows"] = frame_pair_input(a[:-1], b)
    seeds["current-cut-in-rows"] = frame_pair_input(a, b[:-1])
    seeds["current-missing"] = frame_pair_input(a, b"")
    seeds["no-selected-cell"] = frame_pair_input(a, b, pattern=0x00)
    for bits in (8, 16, 24, 32):
        reference, current = (p.info() for p in ramp(bits))
        for threshold in (10, 77):
            seeds[f"ramp-{bits}bit-threshold-{threshold}"] = frame_pair_input(reference, current, threshold)
    return seeds


def other_version(info_size, picture, masks=(0xF800, 0x07E0, 0x001F, 0), gap=b"", trailer=b"",
                  announce=True):
    """A BMP file of another information header version: 12 (OS/2 1.x, 16-bit sides and
    3-byte colours), 16 to 64 (OS/2 2.x), 52, 56, 108, 124 (Windows, masks in the header)."""
    block = picture.info()
    base, rest = block[:40], block[40:]
    rows = picture.rows()
    table = rest[:len(rest) - len(rows)]
    if info_size == 12:
        header = struct.pack("<IHHHH", 12, picture.width & 0xFFFF, picture.height & 0xFFFF, picture.planes,
                             picture.bits)
        table = b"".join(table[i:i + 3] for i in range(0, len(table), 4))
    else:
        header = struct.pack("<I", info_size) + base[4:]
        if info_size in (52, 56, 108, 124):
            header += struct.pack("<IIII", *masks)[:12 if info_size == 52 else 16]
        header = header.ljust(info_size, b"\0")[:info_size]
    info = header + table
    offset = 14 + len(info) + len(gap) if announce else 7
    body = info + gap + rows + trailer
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def other_version_seeds():
    pal8 = noise(Picture(5, 3, 8), 8)
    seeds = {}
    for size in (12, 16, 24, 52, 56, 64, 108, 124):
        seeds[f"pal8-info-{size}"] = other_version(size, pal8)
        seeds[f"rgb24-info-{size}"] = other_version(size, noise(Picture(5, 3, 24), 24))
    seeds["pal4-info-64"] = other_version(64, noise(Picture(7, 2, 4), 4))
    seeds["pal1-info-12"] = other_version(12, noise(Picture(9, 2, 1), 1))
    seeds["pal8-info-124-gap"] = other_version(124, pal8, gap=b"\x5a" * 100)
    seeds["rgb24-info-124-profile-after"] = other_version(124, Picture(4, 2, 24, 0x102030), trailer=b"\x11" * 64)
    seeds["pal8-info-108-unannounced"] = other_version(108, pal8, announce=False)
    seeds["rle8-info-108"] = other_version(108, Picture(4, 3, 8, compression=1))
    seeds["top-down-info-124"] = other_version(124, noise(Picture(4, -3, 24), 5))
    for size in (52, 56, 108, 124):
        seeds[f"bit-fields-16-info-{size}"] = other_version(size, noise(Picture(4, 3, 16, compression=3), size))
        seeds[f"bit-fields-32-info-{size}"] = other_version(
            size, noise(Picture(4, 3, 32, compression=3), size), masks=(0xFF, 0xFF00, 0xFF0000, 0xFF000000))
    seeds["huffman-info-64"] = other_version(64, Picture(8, 1, 1, compression=3))
    seeds["rle24-info-64"] = other_version(64, Picture(2, 1, 24, compression=4))
    seeds["jpeg-info-124"] = other_version(124, Picture(2, 1, 24, compression=4))
    seeds["info-108-cut"] = other_version(108, pal8)[:14 + 100]
    seeds["info-size-41"] = other_version(64, pal8)[:14] + struct.pack("<I", 41) + other_version(64, pal8)[18:]
    return seeds


def bmp_seeds():
    seeds = {}
    for label, (reference, current) in frame_pairs().items():
        seeds[label] = reference.file()
        seeds[label + "-changed"] = current.file()
    good = frame_pairs()["24bit-5x3"][0].file()
    seeds["not-bm"] = b"MB" + good[2:]
    seeds["only-file-header"] = good[:14]
    seeds["info-header-cut"] = good[:14 + 35]
    seeds["rows-cut"] = good[:-1]
    seeds.update(other_version_seeds())
    return seeds


# ---- "QUORVANE.CONF" ----


def options_seeds():
    every_key = (b"ignore_light_changes = yes\nminimum_speck = 40\nminimum_tests = 3\nshow_changes = yes\n"
                 b"pre_event_seconds = 4\nkeep_megabytes = 2000\nkeep_days = 14\n")
    return {
        "every-key": every_key,
        "crlf-comments": b"# hall\r\nminimum_speck = 5  # June\r\nother = 1\r\n",
        "bad-values": b"minimum_speck = 0\nminimum_tests = 51\nshow_changes = maybe\nkeep_days = -1\n",
        "no-line-end": b"minimum_tests = 2",
        "long-line": b"minimum_speck = 7\n#" + b"x" * 5000 + b"\nminimum_tests = 4\n",
        "no-equals": b"minimum_speck 5\n=\n==\n",
        "empty": b"",
    }


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else "seeds")
    sets = {"settings": settings_seeds(), "options": options_seeds(), "masks": mask_seeds(), "bmp": bmp_seeds(),
            "frame-pairs": frame_pair_seeds()}
    for set_name, seeds in sets.items():
        folder = root / set_name
        folder.mkdir(parents=True, exist_ok=True)
        for label, data in seeds.items():
            (folder / label).write_bytes(data)
        print(f"{folder}: {len(seeds)} seeds")


if __name__ == "__main__":
    main()
