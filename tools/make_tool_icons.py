#!/usr/bin/env python3
"""Draws the tool pictures of the image-comparison area dialog and of the
aberration analysis, as 32 x 32 PNG files in resources/Images (drawn here;
no outside source):

  pointer.png, pointer2.png                      the pointer tool, off and on
  rectselection.png, rectselection2.png          the rectangle selection tool
  magnifyingGlass.png, magnifyingGlass2.png      the zoom tool
  rangeSelect.png, rangeSelect2.png              the range of peak values
  zoom.png, zoom2.png                            the zoom tool (comparison dialogs)
  HandTool.png, HandTool2.png                    the hand (panning) tool
  brightness.png, contrast.png                   the volume view's slider marks

The "2" pictures are the same drawing on a highlighted square (the tool is on).
Run: python3 tools/make_tool_icons.py resources/Images
"""
import os
import struct
import sys
import zlib

SIZE = 32


def png(path, pixels):
    """pixels: SIZE rows of SIZE (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas(background):
    return [[background for _ in range(SIZE)] for _ in range(SIZE)]


CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
HIGHLIGHT = (160, 190, 235, 255)


def pointer(pixels):
    # An arrow from the top left: its outline black, its body white.
    for y in range(4, 24):
        for x in range(6, 6 + (y - 4) * 11 // 20 + 1):
            pixels[y][x] = WHITE
        pixels[y][6] = BLACK
        pixels[y][6 + (y - 4) * 11 // 20] = BLACK
    for x in range(6, 18):
        pixels[24][x] = BLACK
    for t in range(0, 8):
        for w in range(-1, 2):
            pixels[20 + t][12 + t // 2 + w] = BLACK


def rectangle(pixels):
    for i in range(5, 27):
        if i % 4 < 2:
            pixels[7][i] = pixels[24][i] = BLACK
            pixels[i][5] = pixels[i][26] = BLACK


def magnifier(pixels):
    cx, cy, r = 13, 13, 8
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if r - 1.2 <= d <= r + 0.8:
                pixels[y][x] = BLACK
            elif d < r - 1.2:
                pixels[y][x] = WHITE
    for t in range(19, 28):
        for w in range(-1, 2):
            pixels[t][t + w] = BLACK


def value_range(pixels):
    # Two end bars and a double-headed arrow between them.
    for y in range(8, 24):
        for x in (4, 5, 26, 27):
            pixels[y][x] = BLACK
    for x in range(7, 25):
        pixels[15][x] = pixels[16][x] = BLACK
    for t in range(1, 6):
        for y in (15 - t, 16 + t):
            pixels[y][7 + t] = pixels[y][24 - t] = BLACK


def hand(pixels):
    # An open hand: four fingers over a palm, the thumb to the left; black
    # outline, white inside.
    def fill(x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                pixels[y][x] = WHITE

    fill(9, 15, 24, 27)  # palm
    for i, top in enumerate((6, 4, 5, 8)):  # fingers
        fill(9 + 4 * i, top, 11 + 4 * i, 15)
    for t in range(0, 7):  # thumb, slanting up to the left
        fill(4 + t // 2, 13 + t, 8, 14 + t)
    inside = [[pixels[y][x] == WHITE for x in range(SIZE)] for y in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if inside[y][x]:
                continue
            near = any(0 <= y + dy < SIZE and 0 <= x + dx < SIZE and inside[y + dy][x + dx]
                       for dy in (-1, 0, 1) for dx in (-1, 0, 1))
            if near:
                pixels[y][x] = BLACK


def sun(pixels):
    # A white disc outlined in black with eight rays.
    cx = cy = 15.5
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= 6.0:
                pixels[y][x] = WHITE if d < 5.0 else BLACK
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)):
        length = 6 if dx and dy else 8
        for t in range(9, 9 + length):
            step = t / (2 ** 0.5) if dx and dy else t
            x, y = int(round(cx + dx * step)), int(round(cy + dy * step))
            if 0 <= x < SIZE and 0 <= y < SIZE:
                pixels[y][x] = BLACK


def half_disc(pixels):
    # A disc, its left half black and its right half white, outlined in black.
    cx = cy = 15.5
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= 13.0:
                pixels[y][x] = BLACK if (x < cx or d > 12.0) else WHITE


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, draw in (("pointer", pointer), ("rectselection", rectangle), ("magnifyingGlass", magnifier),
                       ("rangeSelect", value_range), ("zoom", magnifier), ("HandTool", hand)):
        for suffix, background in (("", CLEAR), ("2", HIGHLIGHT)):
            pixels = canvas(background)
            draw(pixels)
            png(os.path.join(folder, name + suffix + ".png"), pixels)
    for name, draw in (("brightness", sun), ("contrast", half_disc)):
        pixels = canvas(CLEAR)
        draw(pixels)
        png(os.path.join(folder, name + ".png"), pixels)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/Images")
