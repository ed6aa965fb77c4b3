#!/usr/bin/env python3
"""Serves a folder of language pack archives the way the pack service does.

Usage: serve-packs.py --folder DIR --api-key-file FILE [--cert PEM --key PEM]
                      [--port N]

GET /v4/packs/translation/<name>.tar.gz and
GET /v4/packs/speech-recognition/<name>.tar.gz answer the file <name>.tar.gz of
DIR, but only with the right "X-API-Key" (403 otherwise); any other path is
404. With --cert and --key it speaks HTTPS. The key is read from a file so
that it never shows in a process listing. Prints "port <N>" once it
listens.
"""

import argparse
import hmac
import http.server
import os
import ssl
import sys

PREFIXES = ("/v4/packs/translation/", "/v4/packs/speech-recognition/")


def handler(folder, key):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            sent = self.headers.get("X-API-Key", "")
            if not hmac.compare_digest(sent.encode(), key.encode()):
                self.answer(403, b'{"error": {"code": 403, "message": "Forbidden"}}',
                            "application/json")
                return
            name = next((self.path[len(prefix):] for prefix in PREFIXES
                         if self.path.startswith(prefix)), "")
            # Plain names of the folder only.
            if (not name.endswith(".tar.gz") or "/" in name or "\\" in name
                    or name.startswith(".") or not os.path.isfile(os.path.join(folder, name))):
                self.answer(404, b"", "text/plain")
                return
            path = os.path.join(folder, name)
            self.send_response(200)
            self.send_header("Content-Type", "application/gzip")
            self.send_header("Content-Length", str(os.path.getsize(path)))
            self.end_headers()
            with open(path, "rb") as f:
                while True:
                    chunk = f.read(1 << 20)
                    if not chunk:
                        break
                    self.wfile.write(chunk)

        def answer(self, status, body, content_type):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *arguments):
            pass  # request lines carry nothing worth keeping

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--api-key-file", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--port", type=int, default=0)
    arguments = parser.parse_args()
    with open(arguments.api_key_file) as f:
        key = f.read().strip()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", arguments.port),
                                             handler(arguments.folder, key))
    if arguments.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(arguments.cert, arguments.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
