#!/usr/bin/python3
"""Writes assets/favicon.ico: a 16x16, 32-bit icon of exactly 1150 bytes.

The picture is a black magnifier over a signal arc; every pixel is either
opaque black or fully transparent, and the AND mask marks exactly the
transparent ones. Run from anywhere: tools/make-favicon.py [OUTPUT]."""
import os
import struct
import sys

SIZE = 16

# Top row first; '#' is opaque black, '.' transparent.
PICTURE = [
    "................",
    "....######......",
    "...##....##.....",
    "..##......##....",
    "..#...##...#....",
    ".##..#..#..##...",
    ".#..#....#..#...",
    ".#..#.##.#..#...",
    ".##..#..#..##...",
    "..#........#....",
    "..##......###...",
    "...##....#####..",
    "....######.####.",
    "............###.",
    ".............#..",
    "................",
]


def build():
    assert len(PICTURE) == SIZE and all(len(row) == SIZE for row in PICTURE)
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(PICTURE):  # the file holds the bottom row first
        bits = 0
        for x, cell in enumerate(row):
            if cell == "#":
                pixels += bytes((0, 0, 0, 255))  # blue, green, red, alpha
            else:
                pixels += bytes((0, 0, 0, 0))
                bits |= 0x8000 >> x
        mask += struct.pack(">H", bits) + b"\0\0"
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 1024, 2834, 2834, 0, 0)
    bitmap = info + pixels + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(bitmap), 22)
    data = header + entry + bitmap
    assert len(bitmap) == 1128 and len(data) == 1150
    return data


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "favicon.ico")
    with open(out, "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main()
