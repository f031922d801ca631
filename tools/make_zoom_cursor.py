#!/usr/bin/env python3
"""Draws the zoom tool's cursors: a magnifying glass whose lens is centred on
the hot spot (16,16), with a plus (zoomUpCursor.png) or a minus
(zoomDownCursor.png) in the lens, and their common mask (zoomCursorMask.png),
as 32x32 black-and-white PNGs in resources/Images."""
import math
import os

from cursor_png import IMAGES, SIZE, grown, write_png

CENTRE = 16
RADIUS = 8.0   # of the lens rim
HANDLE = ((22.0, 22.0), (29.0, 29.0))


def seg_dist(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def glass(x, y):
    rim = abs(math.hypot(x - CENTRE, y - CENTRE) - RADIUS) <= 0.75
    return rim or seg_dist(x, y, *HANDLE) <= 1.3


def sign(x, y, plus):
    across = y == CENTRE and abs(x - CENTRE) <= 4
    down = x == CENTRE and abs(y - CENTRE) <= 4
    return across or (plus and down)


def drawn(plus):
    return {(x, y) for y in range(SIZE) for x in range(SIZE) if glass(x, y) or sign(x, y, plus)}


def mask_of(*shapes):
    covered = set().union(*shapes)
    # The lens is opaque inside, so the picture under it does not show through.
    covered |= {(x, y) for y in range(SIZE) for x in range(SIZE) if math.hypot(x - CENTRE, y - CENTRE) <= RADIUS}
    return grown(covered)


if __name__ == "__main__":
    out = IMAGES
    up, down = drawn(True), drawn(False)
    write_png(os.path.join(out, "zoomUpCursor.png"), up)
    write_png(os.path.join(out, "zoomDownCursor.png"), down)
    write_png(os.path.join(out, "zoomCursorMask.png"), mask_of(up, down))
