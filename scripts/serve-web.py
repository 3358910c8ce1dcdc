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

One thread answers every connection, each request as it comes (asyncio),
and a file is read once and kept while it stays the same. (A thread per
connection made the page's six requests take turns at the interpreter's
lock: 5 to 15 ms where one after the other takes 1.)
"""

import argparse
import asyncio
import email.utils
import hashlib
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
REASONS = {
    200: "OK",
    304: "Not Modified",
    400: "Bad Request",
    403: "Forbidden",
    404: "Not Found",
    405: "Method Not Allowed",
    413: "Content Too Large",
    431: "Request Header Fields Too Large",
    505: "HTTP Version Not Supported",
}
# A request's line and headers together, at most; a body (no request of
# the site has one) is read and dropped up to this much.
HEAD_LIMIT = 16 * 1024
BODY_LIMIT = 64 * 1024
# A connection that sends nothing for this long is closed.
IDLE_SECONDS = 60
# What a refused client still sends is read for this long before its
# connection closes, so that the refusal reaches it (closing with unread
# data would reset the connection under it).
LINGER_SECONDS = 1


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


class Site:
    """The files of one site directory, each kept as it was last read."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.kept = {}  # path -> ((size, mtime_ns), (body, etag, last_modified))

    def read(self, path):
        """The body of the file at `path` and its validators; OSError when
        it cannot be read."""
        with open(path, "rb") as f:
            info = os.fstat(f.fileno())
            stamp = (info.st_size, info.st_mtime_ns)
            kept = self.kept.get(path)
            if kept and kept[0] == stamp:
                return kept[1]
            body = f.read()
        tag = hashlib.sha1(f"{path}:{info.st_size}:{info.st_mtime_ns}".encode()).hexdigest()[:20]
        entry = (body, f'"{tag}"', email.utils.formatdate(info.st_mtime, usegmt=True))
        self.kept[path] = (stamp, entry)
        return entry

    def answer(self, target, headers):
        """The status, headers and body that answer a GET of `target`."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(target).path)
        if path.endswith("/"):
            path += "index.html"
        file = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if os.path.commonpath([self.root, file]) != self.root:
            return 403, {}, b""
        if not os.path.isfile(file) or file.endswith((".gz", ".br")):
            return 404, {}, b""
        chosen, coding = file, None
        accepted = accepted_encodings(headers.get("accept-encoding"))
        for name, suffix in ENCODINGS:
            if name in accepted and os.path.isfile(file + suffix):
                chosen, coding = file + suffix, name
                break
        try:
            body, etag, modified = self.read(chosen)
        except OSError:
            return 404, {}, b""
        fields = {
            "Content-Type": TYPES.get(os.path.splitext(file)[1], "application/octet-stream"),
            "ETag": etag,
            "Last-Modified": modified,
            # Always asked again, answered by 304 while the file is the same.
            "Cache-Control": "no-cache",
            "Vary": "Accept-Encoding",
        }
        if coding:
            fields["Content-Encoding"] = coding
        if etag in [t.strip() for t in (headers.get("if-none-match") or "").split(",")]:
            return 304, {name: fields[name] for name in ("ETag", "Cache-Control", "Vary")}, b""
        return 200, fields, body


def parse_head(head):
    """(method, target, version, headers) of a request's head, or the status
    that refuses it."""
    try:
        lines = head.decode("iso-8859-1").split("\r\n")
    except UnicodeDecodeError:
        return 400
    parts = lines[0].split(" ")
    if len(parts) != 3 or not parts[2].startswith("HTTP/"):
        return 400
    method, target, version = parts
    if version not in ("HTTP/1.0", "HTTP/1.1"):
        return 505
    headers = {}
    for line in lines[1:]:
        if not line:
            continue
        name, colon, value = line.partition(":")
        if not colon or not name or name != name.strip():
            return 400
        name = name.lower()
        headers[name] = f"{headers[name]}, {value.strip()}" if name in headers else value.strip()
    return method, target, version, headers


def response(status, fields, body, send_body, keep_alive):
    head = [f"HTTP/1.1 {status} {REASONS[status]}", f"Date: {email.utils.formatdate(usegmt=True)}"]
    head += [f"{name}: {value}" for name, value in fields.items()]
    if status != 304:
        head.append(f"Content-Length: {len(body)}")
    if not keep_alive:
        head.append("Connection: close")
    data = ("\r\n".join(head) + "\r\n\r\n").encode("iso-8859-1")
    return data + body if send_body and status != 304 else data


async def refuse(reader, writer, status):
    """Answers `status` and closes the connection once the client has
    stopped sending (or a moment has passed)."""
    writer.write(response(status, {}, b"", False, False))
    await writer.drain()
    if writer.can_write_eof():
        writer.write_eof()
    try:
        async with asyncio.timeout(LINGER_SECONDS):
            while await reader.read(HEAD_LIMIT):
                pass
    except (TimeoutError, ConnectionError):
        pass


async def serve_connection(site, reader, writer):
    """Answers the requests of one connection, one after the other."""
    try:
        while True:
            try:
                head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), IDLE_SECONDS)
            except asyncio.LimitOverrunError:
                await refuse(reader, writer, 431)
                return
            except (asyncio.IncompleteReadError, asyncio.TimeoutError):
                return
            request = parse_head(head)
            if isinstance(request, int):
                await refuse(reader, writer, request)
                return
            method, target, version, headers = request
            connection = headers.get("connection", "").lower()
            keep_alive = "close" not in connection if version == "HTTP/1.1" else "keep-alive" in connection
            # A body would be read as the next request: dropped, when it is
            # small and its length known.
            try:
                length = int(headers.get("content-length", "0"))
            except ValueError:
                length = -1
            if "transfer-encoding" in headers or not 0 <= length <= BODY_LIMIT:
                await refuse(reader, writer, 413 if length > BODY_LIMIT else 400)
                return
            if length:
                await reader.readexactly(length)
            if method in ("GET", "HEAD"):
                status, fields, body = site.answer(target, headers)
            else:
                status, fields, body = 405, {"Allow": "GET, HEAD"}, b""
            writer.write(response(status, fields, body, method == "GET", keep_alive))
            await writer.drain()
            if not keep_alive:
                return
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        writer.close()


async def serve(site, bind, port):
    try:
        server = await asyncio.start_server(
            lambda r, w: serve_connection(site, r, w), bind, port, limit=HEAD_LIMIT, reuse_address=True
        )
    except OSError as e:
        print(f"serve-web: cannot listen on {bind}:{port}: {e.strerror}", file=sys.stderr)
        return 1
    host, port = server.sockets[0].getsockname()[:2]
    print(f"http://{host}:{port}/", flush=True)
    async with server:
        await server.serve_forever()
    return 0


def main():
    parser = argparse.ArgumentParser(description="Serves the browser site, compressed.")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("site")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        print(f"serve-web: {args.site} holds no built site", file=sys.stderr)
        return 1
    try:
        return asyncio.run(serve(Site(args.site), args.bind, args.port))
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
