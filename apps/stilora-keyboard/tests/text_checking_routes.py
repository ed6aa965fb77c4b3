#!/usr/bin/python3
"""The contextual-synonyms and mood routes of the fake text-checking server.

Usage: text_checking_routes.py --cert PEM --key PEM --synonyms SQLITE
                               --api-key KEY --log JSONL [--script JSON]
                               [--port N]

Serves HTTPS on 127.0.0.1 (port 0 picks a free one) and prints "port <N>"
once it listens. Other servers may import the module and call `answer`.

POST /contextual_synonyms/v1?key=KEY with {"dialect", "text", "start",
"end"}: the word is the characters start ..< end of the text, counted as
extended grapheme clusters (regex's \\X). The answer holds every field of
the API's response, and as "result" the word's synonyms from the English
synonym database (looked up lower-cased, best first) with descending scores.

POST /detect_mood/v1?key=KEY with {"dialect", "text"}: moods from a small
keyword table ("happy" -> joy 0.92, "angry" -> anger 0.88, ...), always
with "dialect" "multi"; a text without a keyword is neutral.

A wrong or missing key gets 403, a body that is not the route's JSON 400,
another path 404. The script file, read at each request, can make a route
misbehave: {"/detect_mood/v1": {"fail": 500}} answers that status with a
body that would decode, {"...": {"body": "bad-json"}} answers 200 with text
that is not JSON, and {"...": {"stall": true}} holds the answer until the
script no longer says so (at most two minutes).

The log file gets one JSON object a line per request, written before it is
answered: {"path", "keyOk", "body", "status"}. The key itself is never
written.
"""

import argparse
import http.server
import json
import sqlite3
import ssl
import threading
import time
import urllib.parse

import regex

SYNONYMS_PATH = "/contextual_synonyms/v1"
MOOD_PATH = "/detect_mood/v1"
MAX_SYNONYMS = 8

# Keyword -> (emotion, score); the first keyword of each emotion found wins.
MOOD_KEYWORDS = [
    ("happy", "joy", 0.92),
    ("glad", "joy", 0.9),
    ("love", "love", 0.9),
    ("angry", "anger", 0.88),
    ("furious", "anger", 0.95),
    ("sad", "sadness", 0.85),
    ("afraid", "fear", 0.83),
    ("scared", "fear", 0.8),
    ("hope", "anticipation", 0.81),
    ("trust", "trust", 0.78),
    ("wow", "surprise", 0.8),
    ("gross", "disgust", 0.79),
]


def characters(text):
    return regex.findall(r"\X", text)


def synonyms_answer(payload, database):
    if (not isinstance(payload, dict) or not isinstance(payload.get("text"), str)
            or not isinstance(payload.get("dialect"), str)):
        return None
    start, end = payload.get("start"), payload.get("end")
    if not all(isinstance(n, int) and not isinstance(n, bool) for n in (start, end)):
        return None
    word = "".join(characters(payload["text"])[max(0, start):max(0, end)])
    with sqlite3.connect("file:" + database + "?mode=ro", uri=True) as connection:
        rows = connection.execute(
            "SELECT synonym FROM synonyms WHERE word = ? ORDER BY score DESC, rowid LIMIT ?",
            (word.lower(), MAX_SYNONYMS)).fetchall()
    result = [{"token": synonym, "score": round(0.95 - 0.1 * i, 2)}
              for i, (synonym,) in enumerate(rows)]
    return {"dialect": payload["dialect"], "text": payload["text"], "total_time": 0.01,
            "start": start, "end": end, "result": result}


def mood_answer(payload):
    if not isinstance(payload, dict) or not isinstance(payload.get("text"), str):
        return None
    words = regex.findall(r"\w+", payload["text"].lower())
    result, named = [], set()
    for keyword, emotion, score in MOOD_KEYWORDS:
        if emotion not in named and any(w.startswith(keyword) for w in words):
            named.add(emotion)
            result.append({"emotion": emotion, "score": score})
    if not result:
        result.append({"emotion": "neutral", "score": 0.75})
    result.append({"emotion": "optimism", "score": 0.3})  # below every panel's bar
    return {"dialect": "multi", "result": result}


def answer(path, query, body, options, script):
    """(status, content type, bytes) for one request to `path`."""
    route = {SYNONYMS_PATH: "synonyms", MOOD_PATH: "mood"}.get(path)
    if route is None:
        return 404, "application/json", b'{"message":"no such route"}'
    keys = urllib.parse.parse_qs(query).get("key", [])
    if keys != [options.api_key]:
        return 403, "application/json", b'{"message":"API key not valid"}'
    try:
        payload = json.loads(body)
    except (ValueError, UnicodeDecodeError):
        payload = None
    made = (synonyms_answer(payload, options.synonyms) if route == "synonyms"
            else mood_answer(payload))
    if made is None:
        return 400, "application/json", b'{"message":"bad request"}'
    behaviour = script.get(path, {})
    if "fail" in behaviour:
        return int(behaviour["fail"]), "application/json", json.dumps(made).encode()
    if behaviour.get("body") == "bad-json":
        return 200, "application/json", b'{"result": [oops'
    return 200, "application/json", json.dumps(made).encode()


def read_script(path):
    if not path:
        return {}
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, options):
        super().__init__(("127.0.0.1", options.port), Handler)
        self.options = options
        self.log_lock = threading.Lock()
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(options.cert, options.key)

    def get_request(self):
        connection, address = self.socket.accept()
        return self.context.wrap_socket(connection, server_side=True,
                                        do_handshake_on_connect=False), address

    def log(self, entry):
        with self.log_lock, open(self.options.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        try:
            self.connection.do_handshake()
        except (ssl.SSLError, OSError):
            self.close_connection = True

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.respond()

    def do_POST(self):
        self.respond()

    def respond(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        path, _, query = self.path.partition("?")
        options = self.server.options
        deadline = time.monotonic() + 120
        while (read_script(options.script).get(path, {}).get("stall")
               and time.monotonic() < deadline):
            time.sleep(0.05)
        status, kind, data = answer(path, query, body, options, read_script(options.script))
        self.server.log({"path": path,
                         "keyOk": urllib.parse.parse_qs(query).get("key") == [options.api_key],
                         "body": body.decode("utf-8", "replace"), "status": status})
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--synonyms", required=True)
    parser.add_argument("--api-key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--script")
    parser.add_argument("--port", type=int, default=0)
    options = parser.parse_args()
    server = Server(options)
    print("port", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
