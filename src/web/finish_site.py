#!/usr/bin/env python3
"""Finishes the built site: writes the page with its style sheet in it,
draws the icons and writes the service worker.

    finish_site.py SITE_DIR SOURCE_DIR

The page (SOURCE_DIR/index.html) holds its style sheet (zephorandum.css)
itself, since a style sheet of its own would hold back its scripts until it
has come.

The icons (icon.svg, icon-192.png, icon-512.png) come from one picture of
16 x 16 cells. The service worker is SOURCE_DIR/sw.js with the list of the
site's files and their content hashes filled in, and the build's version,
the hash of them all: a changed file makes a new worker, which the browser
then installs.
"""

import hashlib
import json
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


def write(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path + ".tmp", mode) as f:
        f.write(data)
    os.replace(path + ".tmp", path)


STYLE_LINK = '<link rel="stylesheet" href="zephorandum.css">'


def page(source):
    with open(os.path.join(source, "index.html")) as f:
        html = f.read()
    with open(os.path.join(source, "zephorandum.css")) as f:
        css = f.read()
    if STYLE_LINK not in html:
        sys.exit(f"finish_site: {source}/index.html does not link the style sheet")
    return html.replace(STYLE_LINK, f"<style>\n{css}</style>")


def main():
    site, source = sys.argv[1], sys.argv[2]
    write(os.path.join(site, "index.html"), page(source))
    write(os.path.join(site, "icon.svg"), svg())
    for size in (192, 512):
        write(os.path.join(site, f"icon-{size}.png"), png(size))
    files = {}
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if name == "sw.js" or name.endswith((".gz", ".br", ".tmp")) or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            files[name] = hashlib.sha256(f.read()).hexdigest()[:16]
    version = hashlib.sha256(json.dumps(files, sort_keys=True).encode()).hexdigest()[:16]
    with open(os.path.join(source, "sw.js")) as f:
        text = f.read()
    text = text.replace("const FILES = {}; // @FILES@", f"const FILES = {json.dumps(files, sort_keys=True)};")
    text = text.replace("const VERSION = ''; // @VERSION@", f"const VERSION = '{version}';")
    write(os.path.join(site, "sw.js"), text)


if __name__ == "__main__":
    main()
