#!/usr/bin/env python3
"""Serves the built browser site on this machine, compressed.

scripts/build-web writes FILE.gz (and FILE.br where brotli is installed)
beside each file of the site; this server sends the smallest one the browser
accepts, with its Content-Encoding, and the file itself to everyone else.
Every answer carries a validator, so a browser that has the file already
gets "304 Not Modified".

    serve-web.py [--bind ADDRESS] [--port N] SITE_DIR

--port 0 takes a free port. The first line on standard output is the
site's address.
"""

import argparse
import email.utils
import hashlib
import http.server
import os
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".txt": "text/plain; charset=utf-8",
}
# Tried in this order: the smallest first.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted_encodings(header):
    """The content codings an Accept-Encoding header allows (q above 0)."""
    accepted = set()
    for part in (header or "").split(","):
        fields = [f.strip() for f in part.split(";")]
        coding = fields[0].lower()
        quality = 1.0
        for field in fields[1:]:
            if field.startswith("q="):
                try:
                    quality = float(field[2:])
                except ValueError:
                    quality = 0.0
        if coding and quality > 0:
            accepted.add(coding)
    return accepted


class SiteHandler(http.server.BaseHTTPRequestHandler):
    site = "."
    server_version = "zephorandum-site"
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def refuse(self, status):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def answer(self, send_body):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if path.endswith("/"):
            path += "index.html"
        root = os.path.realpath(self.site)
        file = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if os.path.commonpath([root, file]) != root:
            self.refuse(403)
            return
        if not os.path.isfile(file) or file.endswith((".gz", ".br")):
            self.refuse(404)
            return
        chosen, coding = file, None
        accepted = accepted_encodings(self.headers.get("Accept-Encoding"))
        for name, suffix in ENCODINGS:
            if name in accepted and os.path.isfile(file + suffix):
                chosen, coding = file + suffix, name
                break
        info = os.stat(chosen)
        tag = hashlib.sha1(f"{chosen}:{info.st_size}:{info.st_mtime_ns}".encode()).hexdigest()[:20]
        etag = f'"{tag}"'
        headers = {
            "Content-Type": TYPES.get(os.path.splitext(file)[1], "application/octet-stream"),
            "ETag": etag,
            "Last-Modified": email.utils.formatdate(info.st_mtime, usegmt=True),
            # Always asked again, answered by 304 while the file is the same.
            "Cache-Control": "no-cache",
            "Vary": "Accept-Encoding",
        }
        if coding:
            headers["Content-Encoding"] = coding
        if etag in [t.strip() for t in (self.headers.get("If-None-Match") or "").split(",")]:
            self.send_response(304)
            for name in ("ETag", "Cache-Control", "Vary"):
                self.send_header(name, headers[name])
            self.end_headers()
            return
        with open(chosen, "rb") as f:
            body = f.read()
        self.send_response(200)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body:
            self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser(description="Serves the browser site, compressed.")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("site")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        print(f"serve-web: {args.site} holds no built site", file=sys.stderr)
        return 1
    SiteHandler.site = args.site
    try:
        server = http.server.ThreadingHTTPServer((args.bind, args.port), SiteHandler)
    except OSError as e:
        print(f"serve-web: cannot listen on {args.bind}:{args.port}: {e.strerror}", file=sys.stderr)
        return 1
    server.daemon_threads = True
    host, port = server.server_address[:2]
    print(f"http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
