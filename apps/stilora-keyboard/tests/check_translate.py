#!/usr/bin/env python3
"""The translate bar end to end, on the real clock, against a translation
service on 127.0.0.1 over TLS with a certificate authority made for the run:
after choosing German in the bar's picker, typed keys fill the bar's field
and leave the host's text alone; the translate button shows the service's
translation and a second tap writes it into the host and closes the bar.
After choosing Russian the keys are Cyrillic and typing reaches the field;
the picture of that keyboard is written and checked.

usage: check_translate.py PROGRAM WORKDIR
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_demo import pixels_in, read_png  # noqa: E402

TRANSLATIONS = {"Hallo Welt": "Hello world"}


class Service(http.server.BaseHTTPRequestHandler):
    log = []
    lock = threading.Lock()

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
        with Service.lock:
            Service.log.append({"path": self.path, "body": body})
        if self.path != "/v3/texts/translate":
            self.send_error(404)
            return
        text = body["source"]["text"]
        answer = {"source": {"text": text, "dialect": body["source"]["dialect"]},
                  "target": {"text": TRANSLATIONS.get(text, text.upper()),
                             "dialect": body["target"]["dialect"]}}
        data = json.dumps(answer).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def certificates(work):
    """A CA and a server certificate for 127.0.0.1 that it signed."""
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=work)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
            "-days", "2", "-subj", "/CN=translate test authority")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=127.0.0.1")
    with open(os.path.join(work, "san.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "san.ext")
    return [os.path.join(work, name) for name in ("ca.pem", "server.pem", "server.key")]


def run(program, work, name, script, config, png_dir=None):
    path = os.path.join(work, name + ".script")
    with open(path, "w") as f:
        f.write(script)
    command = [program, "--services", "config", "--config", config, "--clock", "real",
               "--skip-onboarding", "--json", "--script", path]
    if png_dir:
        command += ["--png-dir", png_dir]
    done = subprocess.run(command, capture_output=True, text=True, timeout=300)
    steps = [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]
    return done, steps


def main():
    program, work = sys.argv[1], os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    # The bar opens from the feature tabs, through the feature command.
    commands = subprocess.run([program, "--help"], capture_output=True, text=True).stdout
    if "\n  feature " not in commands:
        print("SKIP: this simulator has no feature command to open the translate bar")
        return 77
    ca, cert, key = certificates(work)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    config = os.path.join(work, "config.json")
    with open(config, "w") as f:
        json.dump({"api": {"secureHost": f"127.0.0.1:{server.server_port}"},
                   "net": {"caFile": ca},
                   "translation": {"keyPrefix": "testkey01-", "keySuffix": "-sfx123"}}, f)
    failures = []

    done, steps = run(program, work, "german", "\n".join([
        'user-text "Dear Anna, "',
        "feature translate",
        "translate language de",
        'type "Hallo Welt"',
        'expect translate-field "Hallo Welt"',
        'expect text "Dear Anna, "',
        "translate tap",
        "wait 3",
        'expect translation "Hello world"',
        "expect translate-button applyTranslation",
        "translate tap",
        "wait 2",
        'expect text "Dear Anna, Hello world"',
        ""]), config)
    if done.returncode != 0:
        failures.append(f"german: exit {done.returncode}: {done.stderr[-2000:]}")
        for step in steps:
            if step["state"].get("failure"):
                failures.append(f"german: {step['command']}: {step['state']['failure']}")
    with Service.lock:
        texts = [entry["body"]["source"]["text"] for entry in Service.log]
        dialects = [entry["body"]["source"]["dialect"] for entry in Service.log]
    if texts != ["Hallo Welt"]:
        failures.append(f"german: the service received {texts}")
    if dialects and not dialects[0].startswith("de"):
        failures.append(f"german: the source dialect was {dialects[0]}")

    pictures = os.path.join(work, "png")
    os.makedirs(pictures, exist_ok=True)
    done, steps = run(program, work, "russian", "\n".join([
        "feature translate",
        "translate language ru",
        'type "привет"',
        'expect translate-field "привет"',
        'expect text ""',
        "png keyboard-translate-ru",
        ""]), config, pictures)
    if done.returncode != 0:
        failures.append(f"russian: exit {done.returncode}: {done.stderr[-2000:]}")
        for step in steps:
            if step["state"].get("failure"):
                failures.append(f"russian: {step['command']}: {step['state']['failure']}")
    keys = [step["state"]["keys"]["layout"] for step in steps if "language" in step["command"]]
    if keys != ["ru"]:
        failures.append(f"russian: the keys after choosing Russian were {keys}")
    picture = os.path.join(pictures, "keyboard-translate-ru.png")
    if not os.path.exists(picture):
        failures.append("russian: no picture was written")
    else:
        checked = subprocess.run(["pngcheck", picture], capture_output=True, text=True)
        if checked.returncode != 0:
            failures.append(f"russian: pngcheck: {checked.stdout}{checked.stderr}")
        # The Cyrillic keys carry their letters: dark text pixels on the
        # white key (the picture is drawn at @3).
        image = read_png(picture)
        with open(os.path.join(pictures, "keyboard-translate-ru.json")) as f:
            keys = {key["identifier"]: key["frame"] for key in json.load(f)["keys"]}
        for letter in ("й", "ж", "я"):
            if letter not in keys:
                failures.append(f"russian: the picture has no key {letter}: {sorted(keys)}")
                continue
            dark = [p for p in pixels_in(image, keys[letter], 3) if max(p[:3]) < 100]
            if len(dark) < 20:
                failures.append(f"russian: the key {letter} shows no letter ({len(dark)} dark pixels)")
    server.shutdown()
    for message in failures:
        print("FAIL:", message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
