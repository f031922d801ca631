#!/usr/bin/env python3
"""Draws the 56 pictures of the image calculator's entry display as PNG files
calc1.png ... calc56.png (drawn here; no outside source):

  1        378 x 44   the display panel
  2-11     15 x 30    large digits 0 to 9 (seven segments)
  12       15 x 30    large letter A
  13-20    15 x 30    further large characters (blank)
  21       15 x 30    large minus sign
  22-31    7 x 14     small digits 0 to 9 (the exponent)
  32       7 x 14     small minus sign
  37       4 x 4      the decimal point
  others              blank pictures of their fixed sizes

Run: python3 tools/make_calculator_pictures.py resources/Images/calculator
"""
import os
import struct
import sys
import zlib

PANEL = (0xC8, 0xD6, 0xB4, 255)
PANEL_EDGE = (0x6E, 0x7C, 0x60, 255)
PANEL_SHADE = (0xB4, 0xC2, 0xA0, 255)
INK = (0x1E, 0x24, 0x1C, 255)
CLEAR = (0, 0, 0, 0)

SIZES = {1: (378, 44), 21: (15, 30), 32: (7, 14), 37: (4, 4), 38: (4, 4), 56: (15, 30)}
for i in range(2, 21):
    SIZES[i] = (15, 30)
for i in range(22, 32):
    SIZES[i] = (7, 14)
for i in (33, 34, *range(45, 52)):
    SIZES[i] = (13, 11)
for i in (35, 36):
    SIZES[i] = (11, 4)
for i in (39, 40):
    SIZES[i] = (23, 13)
for i in (41, 42):
    SIZES[i] = (3, 2)
for i in (43, 44):
    SIZES[i] = (382, 46)
for i in range(52, 56):
    SIZES[i] = (4, 6)

# Segments lit per character: a top, b upper right, c lower right, d bottom,
# e lower left, f upper left, g middle.
SEGMENTS = {
    "0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg",
    "5": "acdfg", "6": "acdefg", "7": "abc", "8": "abcdefg", "9": "abcdfg",
    "A": "abcefg", "-": "g",
}


def png(path, width, height, pixels):
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *pixels[y][x]) for x in range(width))
                   for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def canvas(width, height, colour):
    return [[colour for _ in range(width)] for _ in range(height)]


def fill(pixels, x0, y0, x1, y1, colour):
    """Fills the pixels x0..x1, y0..y1 (edges included)."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            pixels[y][x] = colour


def segment_glyph(width, height, lit, t):
    """A seven-segment character of stroke t filling width x height."""
    p = canvas(width, height, CLEAR)
    right = width - 1 - t
    mid = (height - t) // 2
    bottom = height - t
    boxes = {
        "a": (t, 0, right - 1, t - 1),
        "g": (t, mid, right - 1, mid + t - 1),
        "d": (t, bottom, right - 1, height - 1),
        "f": (0, t, t - 1, mid - 1 + t),
        "b": (right, t, right + t - 1, mid - 1 + t),
        "e": (0, mid + t, t - 1, bottom - 1),
        "c": (right, mid + t, right + t - 1, bottom - 1),
    }
    for s in lit:
        x0, y0, x1, y1 = boxes[s]
        fill(p, x0, y0, x1, y1, INK)
    return p


def panel():
    w, h = SIZES[1]
    p = canvas(w, h, PANEL)
    fill(p, 0, 0, w - 1, 1, PANEL_EDGE)
    fill(p, 0, h - 2, w - 1, h - 1, PANEL_EDGE)
    fill(p, 0, 0, 1, h - 1, PANEL_EDGE)
    fill(p, w - 2, 0, w - 1, h - 1, PANEL_EDGE)
    fill(p, 2, 2, w - 3, 3, PANEL_SHADE)
    fill(p, 2, 2, 3, h - 3, PANEL_SHADE)
    return p


def picture(i):
    w, h = SIZES[i]
    if i == 1:
        return panel()
    if 2 <= i <= 11:
        return segment_glyph(w, h, SEGMENTS[str(i - 2)], 3)
    if i == 12:
        return segment_glyph(w, h, SEGMENTS["A"], 3)
    if i == 21:
        return segment_glyph(w, h, SEGMENTS["-"], 3)
    if 22 <= i <= 31:
        return segment_glyph(w, h, SEGMENTS[str(i - 22)], 1)
    if i == 32:
        return segment_glyph(w, h, SEGMENTS["-"], 1)
    if i == 37:
        return canvas(w, h, INK)
    return canvas(w, h, CLEAR)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Images", "calculator")
    os.makedirs(out, exist_ok=True)
    for i in range(1, 57):
        w, h = SIZES[i]
        png(os.path.join(out, "calc%d.png" % i), w, h, picture(i))


if __name__ == "__main__":
    main()
