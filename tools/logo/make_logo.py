#!/usr/bin/env python3
"""Draws the window icon, app/Assets/logo-64.png: a 64x64 RGBA PNG of a
rounded square in the accent gradient (top-left to bottom-right) with three
white sound bars. Needs only the Python standard library.

Usage: tools/logo/make_logo.py [output path]
"""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 64
RADIUS = 14.0
START = (0x40, 0x9C, 0xFF)  # dark theme's accent gradient
END = (0x37, 0xD6, 0xD0)
# Sound bars: centre x, half height, in pixels; 6 wide with round ends.
BARS = ((20.0, 9.0), (32.0, 17.0), (44.0, 12.0))
BAR_HALF_WIDTH = 3.0
SAMPLES = 4  # per axis, for smooth edges


def inside_rounded_square(x, y):
    cx = min(max(x, RADIUS), SIZE - RADIUS)
    cy = min(max(y, RADIUS), SIZE - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def inside_bar(x, y):
    for centre, half in BARS:
        top, bottom = 32.0 - half + BAR_HALF_WIDTH, 32.0 + half - BAR_HALF_WIDTH
        cy = min(max(y, top), bottom)
        if (x - centre) ** 2 + (y - cy) ** 2 <= BAR_HALF_WIDTH ** 2:
            return True
    return False


def coverage(px, py, test):
    hits = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            if test(px + (i + 0.5) / SAMPLES, py + (j + 0.5) / SAMPLES):
                hits += 1
    return hits / (SAMPLES * SAMPLES)


def pixel(px, py):
    shape = coverage(px, py, inside_rounded_square)
    if shape == 0:
        return (0, 0, 0, 0)
    t = (px + py + 1) / (2 * SIZE - 1)
    base = [s + (e - s) * t for s, e in zip(START, END)]
    bar = coverage(px, py, inside_bar)
    colour = [c + (255 - c) * bar for c in base]
    return tuple(int(round(c)) for c in colour) + (int(round(255 * shape)),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(value for rgba in row for value in rgba) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "app/Assets/logo-64.png"
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    out.write_bytes(png(SIZE, SIZE, rows))
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
