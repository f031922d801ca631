#!/usr/bin/env python3
"""Draws the cross-hair cursor of the reflection-marking tools (a thin cross
with an open centre, hot spot at the middle 16,16) and its mask as 32x32
black-and-white PNGs in resources/Images."""
import os
import struct
import zlib

SIZE = 32
CENTRE = 16
GAP = 3     # open square around the hot spot
ARM = 13    # half length of each arm


def cross(x, y):
    on_h = y == CENTRE and GAP < abs(x - CENTRE) <= ARM
    on_v = x == CENTRE and GAP < abs(y - CENTRE) <= ARM
    return on_h or on_v or (x, y) == (CENTRE, CENTRE)


inside = {(x, y) for y in range(SIZE) for x in range(SIZE) if cross(x, y)}
mask = {(x + dx, y + dy) for (x, y) in inside for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
mask = {(x, y) for (x, y) in mask if 0 <= x < SIZE and 0 <= y < SIZE}


def write_png(path, pixels):
    """pixels: set of (x, y) drawn black on white, 8-bit grey."""
    raw = b"".join(b"\x00" + bytes(0 if (x, y) in pixels else 255 for x in range(SIZE)) for y in range(SIZE))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 0, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Images")
    write_png(os.path.join(out, "crossHairCursor.png"), inside)
    write_png(os.path.join(out, "crossHairCursorMask.png"), mask)
