#!/usr/bin/env python3
"""Rebuilds the word files FILE3 to FILE6 and the empty score file TOPTEN.

Words come from Debian's wamerican-small list: every entry of exactly 3 to 6
letters a to z (which leaves out proper nouns, abbreviations and words with
apostrophes), in upper case and in the list's order. Each word file starts
with its count record "0      " and holds one 7-byte record per word, the
word padded with blanks. TOPTEN holds 40 empty places (turns 1000), ten for
each word length 3 to 6, three CR LF lines per place.

Usage: make-data.py [WORD_LIST [OUTPUT_DIR]]
"""
import os
import re
import sys

WORD_LIST = "/usr/share/dict/american-english-small"
RECORD = 7
EMPTY_TURNS = 1000


def number_text(value):
    """A number as the game writes it: sign position, digits, one blank."""
    return ("-" if value < 0 else " ") + str(abs(value)) + " "


def word_files(words):
    files = {}
    for length in range(3, 7):
        chosen = [w.upper() for w in words if len(w) == length]
        records = ["0".ljust(RECORD)] + [w.ljust(RECORD) for w in chosen]
        files["FILE%d" % length] = "".join(records).encode("ascii")
    return files


def top_ten():
    lines = []
    for length in range(3, 7):
        for _ in range(10):
            lines += [number_text(length), "", number_text(EMPTY_TURNS)]
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def main(argv):
    source = argv[1] if len(argv) > 1 else WORD_LIST
    out_dir = argv[2] if len(argv) > 2 else os.path.dirname(os.path.abspath(__file__))
    with open(source, encoding="utf-8") as f:
        entries = [line.rstrip("\n") for line in f]
    words = [w for w in entries if re.fullmatch(r"[a-z]{3,6}", w)]
    outputs = word_files(words)
    outputs["TOPTEN"] = top_ten()
    for name, data in outputs.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        count = (len(data) // RECORD - 1) if name.startswith("FILE") else None
        print(name, len(data), "bytes" + ("" if count is None else ", %d words" % count))


if __name__ == "__main__":
    main(sys.argv)
