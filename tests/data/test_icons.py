#!/usr/bin/env python3
"""The page's committed icons are what site/make-icons.py draws, and each
PNG is a well-formed image of the size its name and the manifest give.

Usage: test_icons.py SITE_DIR
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SITE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../site"))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def png_pixels(data):
    """Width, height and rows of RGB pixels of an 8-bit truecolour PNG whose
    rows use no filter (what the generator writes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, size = 8, b"", None
    while at < len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind, body = data[at + 4 : at + 8], data[at + 8 : at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length : at + 12 + length])
        assert zlib.crc32(kind + body) == crc, f"bad CRC in {kind}"
        if kind == b"IHDR":
            size = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour = size[:4]
    assert (depth, colour) == (8, 2), "not 8-bit RGB"
    raw = zlib.decompress(idat)
    stride = 1 + 3 * width
    rows = [raw[y * stride + 1 : (y + 1) * stride] for y in range(height)]
    assert all(raw[y * stride] == 0 for y in range(height))
    return width, height, rows


class Icons(unittest.TestCase):
    def test_the_committed_icons_are_the_generators(self):
        with tempfile.TemporaryDirectory() as scratch:
            subprocess.run([sys.executable, os.path.join(SITE, "make-icons.py"), scratch], check=True)
            drawn = sorted(os.listdir(scratch))
            self.assertEqual(drawn, ["icon-192.png", "icon-512.png", "icon.svg"])
            for name in drawn:
                self.assertEqual(read(os.path.join(SITE, name)), read(os.path.join(scratch, name)), name)

    def test_each_png_has_the_manifests_size_and_the_picture(self):
        with open(os.path.join(SITE, "manifest.webmanifest")) as f:
            icons = [i for i in json.load(f)["icons"] if i["type"] == "image/png"]
        self.assertEqual(len(icons), 2)
        for icon in icons:
            with self.subTest(icon=icon["src"]):
                width, height, rows = png_pixels(read(os.path.join(SITE, icon["src"])))
                self.assertEqual(f"{width}x{height}", icon["sizes"])
                # Blue in the corner, the Z's white bar across row 3 of 16.
                cell = width // 16
                self.assertEqual(rows[0][:3], bytes((0x00, 0x00, 0xAA)))
                bar = rows[3 * cell + cell // 2]
                self.assertEqual(bar[3 * (4 * cell) : 3 * (4 * cell) + 3], b"\xff\xff\xff")


if __name__ == "__main__":
    unittest.main()
