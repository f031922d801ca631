#!/usr/bin/env python3
"""Draws the colour-picker cursor (an eyedropper, tip at the hot spot 8,23)
and its mask as 32x32 black-and-white PNGs in resources/Images."""
import math
import os
import struct
import zlib

SIZE = 32
TIP = (8, 23)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def body(x, y):
    # Glass tube from the tip to the collar, and the squeeze bulb.
    return (seg_dist(x, y, 9, 22, 20, 11) <= 1.6 or seg_dist(x, y, 19, 12, 23, 8) <= 2.6
            or math.hypot(x - 25, y - 6) <= 3.2)


def bulb(x, y):
    return math.hypot(x - 25, y - 6) <= 3.2 or seg_dist(x, y, 19, 12, 23, 8) <= 2.6


inside = {(x, y) for y in range(SIZE) for x in range(SIZE) if body(x, y)}
inside.add(TIP)
mask = {(x + dx, y + dy) for (x, y) in inside for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
mask = {(x, y) for (x, y) in mask if 0 <= x < SIZE and 0 <= y < SIZE}
black = (mask - inside) | {p for p in inside if bulb(*p)} | {TIP}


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
    write_png(os.path.join(out, "pickerCursor.png"), black)
    write_png(os.path.join(out, "pickerCursorMask.png"), mask)
