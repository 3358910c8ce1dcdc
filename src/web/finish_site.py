#!/usr/bin/env python3
"""Finishes the built site: writes the page with its style sheet in it, its
own scripts in one file, and the service worker.

    finish_site.py SITE_DIR SOURCE_DIR

The page (SOURCE_DIR/index.html) holds its style sheet (zephorandum.css)
itself, since a style sheet of its own would hold back its scripts until it
has come. The page's own scripts, the lines of SOURCE_DIR/index.html that
load them one after another, become one file (zephorandum-page.js, in the
same order) loaded by one line: each request of a fresh page waits for the
browser and the server, and the program's code (zephorandum-core.js) is
parsed beside them in the background. The game server serves the page from
SOURCE_DIR as it is, with its scripts one by one.

The service worker is SOURCE_DIR/sw.js with the list of the site's files
and their content hashes filled in, and the build's version, the hash of
them all: a changed file makes a new worker, which the browser then
installs. The icons are drawn beforehand by site/make-icons.py.
"""

import hashlib
import json
import os
import re
import sys


def write(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path + ".tmp", mode) as f:
        f.write(data)
    os.replace(path + ".tmp", path)


STYLE_LINK = '<link rel="stylesheet" href="zephorandum.css">'
# The page's scripts: its last run of lines that load one script each. The
# program's code (the loader) among them keeps a line of its own, first.
PAGE_SCRIPTS = re.compile(r'(?:<script src="([a-z-]+\.js)"></script>\n)+')
LOADER = "zephorandum-core.js"
BUNDLE = "zephorandum-page.js"


def page(source):
    """The finished page and its scripts' file."""
    with open(os.path.join(source, "index.html")) as f:
        html = f.read()
    with open(os.path.join(source, "zephorandum.css")) as f:
        css = f.read()
    if STYLE_LINK not in html:
        sys.exit(f"finish_site: {source}/index.html does not link the style sheet")
    html = html.replace(STYLE_LINK, f"<style>\n{css}</style>")
    runs = list(PAGE_SCRIPTS.finditer(html))
    if not runs:
        sys.exit(f"finish_site: {source}/index.html loads no scripts of its own")
    run = runs[-1]
    names = re.findall(r'src="([^"]+)"', run.group(0))
    kept = [name for name in names if name == LOADER]
    scripts = [name for name in names if name != LOADER]
    parts = []
    for name in scripts:
        with open(os.path.join(source, name)) as f:
            parts.append(f"// {name}\n{f.read()}")
    lines = "".join(f'<script src="{name}"></script>\n' for name in kept + [BUNDLE])
    return html[: run.start()] + lines + html[run.end() :], "".join(parts), scripts


def main():
    site, source = sys.argv[1], sys.argv[2]
    html, bundle, scripts = page(source)
    write(os.path.join(site, BUNDLE), bundle)
    write(os.path.join(site, "index.html"), html)
    # Copies of the scripts one by one, from an earlier build, are not part
    # of this one.
    for name in scripts:
        if os.path.exists(os.path.join(site, name)):
            os.remove(os.path.join(site, name))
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
