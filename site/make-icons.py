#!/usr/bin/env python3
"""Draws the page's icons from one picture of 16 x 16 cells: icon.svg,
icon-192.png and icon-512.png, written into this directory. What it draws
is committed, so that neither build needs Python for them; a data test
draws them again and compares.

    make-icons.py [DIR]
"""

import os
import struct
import sys
import zlib

# A white Z on the blue of the game's screen.
PICTURE = [
    "................",
    "................",
    "................",
    "...##########...",
    "...##########...",
    ".........##.....",
    ".........##.....",
    ".......##.......",
    ".......##.......",
    ".....##.........",
    ".....##.........",
    "...##########...",
    "...##########...",
    "................",
    "................",
    "................",
]
BLUE = (0x00, 0x00, 0xAA)
WHITE = (0xFF, 0xFF, 0xFF)


def svg():
    cells = "".join(
        f'<rect x="{x}" y="{y}" width="1" height="1"/>'
        for y, row in enumerate(PICTURE)
        for x, c in enumerate(row)
        if c == "#"
    )
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" shape-rendering="crispEdges">'
        f'<rect width="16" height="16" fill="#0000aa"/><g fill="#ffffff">{cells}</g></svg>\n'
    )


def png(size):
    scale = size // len(PICTURE)
    lines = []
    for y in range(size):
        row = PICTURE[min(y // scale, len(PICTURE) - 1)]
        pixels = b"".join(bytes(WHITE if row[min(x // scale, 15)] == "#" else BLUE) for x in range(size))
        lines.append(b"\0" + pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(b"".join(lines), 9))
        + chunk(b"IEND", b"")
    )


ICONS = {"icon.svg": svg, "icon-192.png": lambda: png(192), "icon-512.png": lambda: png(512)}


def main():
    here = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, draw in ICONS.items():
        data = draw()
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(os.path.join(here, name + ".tmp"), mode) as f:
            f.write(data)
        os.replace(os.path.join(here, name + ".tmp"), os.path.join(here, name))


if __name__ == "__main__":
    main()
