"""Writes the black-and-white PNG pictures of the program's bitmap cursors:
32x32, 8-bit grey, the given pixels black on white."""
import os
import struct
import zlib

SIZE = 32
IMAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Images")


def write_png(path, pixels):
    """pixels: set of (x, y) drawn black on white, 8-bit grey."""
    raw = b"".join(b"\x00" + bytes(0 if (x, y) in pixels else 255 for x in range(SIZE)) for y in range(SIZE))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 0, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def grown(pixels):
    """The pixels and their eight neighbours, inside the picture: a mask around a drawing."""
    out = {(x + dx, y + dy) for (x, y) in pixels for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    return {(x, y) for (x, y) in out if 0 <= x < SIZE and 0 <= y < SIZE}
