#!/usr/bin/env python3
"""Speeds up the start of the loader script the compiler writes
(zephorandum-core.js), which it hands over before minifying it:

    loader_transform.py FILE

Each change below replaces one piece of the compiler's runtime with one that
does the same at start-up for less. A piece the compiler no longer writes
is left as it is, with a warning: the loader still works, only slower.
"""

import os
import sys

CHANGES = [
    (
        # The file system's error type inherited from an Error made at
        # start-up; making it takes a stack trace, and with it the source
        # positions of the whole loader (5 to 7 ms in a fresh tab). Its
        # instances never had a stack of their own.
        "FS.ErrnoError.prototype = new Error();",
        "FS.ErrnoError.prototype = Object.create(Error.prototype);",
    ),
]


def main():
    path = sys.argv[1]
    with open(path) as f:
        text = f.read()
    for old, new in CHANGES:
        if text.count(old) != 1:
            print(f"loader_transform: not found once, left as it is: {old}", file=sys.stderr)
            continue
        text = text.replace(old, new)
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
