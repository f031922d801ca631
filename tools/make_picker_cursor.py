#!/usr/bin/env python3
"""Draws the colour-picker cursor (an eyedropper, tip at the hot spot 8,23)
and its mask as 32x32 black-and-white PNGs in resources/Images."""
import math
import os

from cursor_png import IMAGES, SIZE, grown, write_png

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
mask = grown(inside)
black = (mask - inside) | {p for p in inside if bulb(*p)} | {TIP}


if __name__ == "__main__":
    out = IMAGES
    write_png(os.path.join(out, "pickerCursor.png"), black)
    write_png(os.path.join(out, "pickerCursorMask.png"), mask)
