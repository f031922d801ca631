#!/usr/bin/env python3
"""Draws the cross-hair cursor of the reflection-marking tools (a thin cross
with an open centre, hot spot at the middle 16,16) and its mask as 32x32
black-and-white PNGs in resources/Images."""
import os

from cursor_png import IMAGES, SIZE, grown, write_png

CENTRE = 16
GAP = 3     # open square around the hot spot
ARM = 13    # half length of each arm


def cross(x, y):
    on_h = y == CENTRE and GAP < abs(x - CENTRE) <= ARM
    on_v = x == CENTRE and GAP < abs(y - CENTRE) <= ARM
    return on_h or on_v or (x, y) == (CENTRE, CENTRE)


inside = {(x, y) for y in range(SIZE) for x in range(SIZE) if cross(x, y)}
mask = grown(inside)


if __name__ == "__main__":
    out = IMAGES
    write_png(os.path.join(out, "crossHairCursor.png"), inside)
    write_png(os.path.join(out, "crossHairCursorMask.png"), mask)
