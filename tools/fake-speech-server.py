#!/usr/bin/env python3
"""A stand-in for the online speech service, for tests and local runs.

Usage: fake-speech-server.py --cert PEM --key PEM --audio MP3 --log JSONL
                             [--script JSON] [--port N]

Serves HTTPS on 127.0.0.1 (port 0 picks a free one) and prints "port <N>"
once it listens. POST /v3/speak is checked as the app sends it: a JSON
object body with exactly "text", "dialect" and "gender" (texts) and "speed"
(a number), "Accept: audio/mpeg" and a JSON Content-Type; anything else gets
400. Every other path gets 404.

What an accepted request gets is read from the script file at each request
(no file: the audio with 200):

  {"status": 201}                         the audio with that status
  {"status": 500, "body": "text"}         that status and text
  {"body": "empty"}                       no bytes
  {"body": "html"}                        a captive portal's login page
  {"body": "drip", "intervalMs": 100}     the audio one byte per interval,
                                          until sent or the client leaves

The log file gets one JSON object a line: each request ({"method", "path",
"headers": [[name, value], ...], "body", "status"}) written before it is
answered, and the events {"event": "drip-started"} and
{"event": "drip-closed"} (the client closed the connection mid-drip).
"""

import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time

LOGIN_PAGE = (b"<!DOCTYPE html><html><head><title>Sign in</title></head>"
              b"<body><form method=\"post\" action=\"/login\"></form></body></html>")
MEMBERS = {"text": str, "dialect": str, "gender": str}


def valid_request(headers, body):
    if headers.get("Accept", "").strip() != "audio/mpeg":
        return False
    content_type = headers.get("Content-Type", "").split(";")[0].strip().lower()
    if content_type != "application/json":
        return False
    try:
        payload = json.loads(body)
    except (ValueError, UnicodeDecodeError):
        return False
    if not isinstance(payload, dict) or set(payload) != {"text", "dialect", "gender", "speed"}:
        return False
    if not all(isinstance(payload[name], kind) for name, kind in MEMBERS.items()):
        return False
    speed = payload["speed"]
    return isinstance(speed, (int, float)) and not isinstance(speed, bool)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, options):
        super().__init__(("127.0.0.1", options.port), Handler)
        self.options = options
        self.log_lock = threading.Lock()
        with open(options.audio, "rb") as f:
            self.audio = f.read()
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(options.cert, options.key)

    def get_request(self):
        connection, address = self.socket.accept()
        # The handshake runs on the connection's own thread, so a client
        # that refuses the certificate never stalls the listener.
        return self.context.wrap_socket(connection, server_side=True,
                                        do_handshake_on_connect=False), address

    def log(self, entry):
        with self.log_lock, open(self.options.log, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def script(self):
        if not self.options.script or not os.path.exists(self.options.script):
            return {}
        with open(self.options.script) as f:
            return json.load(f)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        try:
            self.request.do_handshake()
        except (ssl.SSLError, OSError):
            self.handshake_failed = True
        else:
            self.handshake_failed = False
        super().setup()

    def handle(self):
        if not self.handshake_failed:
            super().handle()

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.answer_not_found()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        if self.path != "/v3/speak":
            self.record(body, 404)
            self.answer_not_found()
            return
        if not valid_request(self.headers, body):
            self.record(body, 400)
            self.send_body(400, b"bad request", "text/plain")
            return
        script = self.server.script()
        status = script.get("status", 200)
        kind = script.get("body", "audio")
        self.record(body, status)
        if kind == "drip":
            self.drip(status, script.get("intervalMs", 100))
        elif kind == "empty":
            self.send_body(status, b"", "audio/mpeg")
        elif kind == "html":
            self.send_body(status, LOGIN_PAGE, "text/html")
        elif kind == "audio":
            self.send_body(status, self.server.audio, "audio/mpeg")
        else:
            self.send_body(status, kind.encode(), "text/plain")

    def record(self, body, status):
        self.server.log({
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
            "status": status,
        })

    def answer_not_found(self):
        self.send_body(404, b"not found", "text/plain")

    def send_body(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def drip(self, status, interval_ms):
        audio = self.server.audio
        self.send_response(status)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(len(audio)))
        self.end_headers()
        self.wfile.flush()
        self.server.log({"event": "drip-started"})
        try:
            for i in range(len(audio)):
                self.wfile.write(audio[i:i + 1])
                self.wfile.flush()
                time.sleep(interval_ms / 1000)
        except (ssl.SSLError, OSError):
            self.server.log({"event": "drip-closed"})
            self.close_connection = True


def main():
    parser = argparse.ArgumentParser(description="A stand-in for the online speech service.")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--audio", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--script")
    parser.add_argument("--port", type=int, default=0)
    options = parser.parse_args()
    server = Server(options)
    print(f"port {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
