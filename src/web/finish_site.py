#!/usr/bin/env python3
"""Finishes the built site: writes the page with its style sheet in it and
writes the service worker.

    finish_site.py SITE_DIR SOURCE_DIR

The page (SOURCE_DIR/index.html) holds its style sheet (zephorandum.css)
itself, since a style sheet of its own would hold back its scripts until it
has come.

The service worker is SOURCE_DIR/sw.js with the list of the site's files
and their content hashes filled in, and the build's version, the hash of
them all: a changed file makes a new worker, which the browser then
installs. The icons are drawn beforehand by site/make-icons.py.
"""

import hashlib
import json
import os
import sys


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
