#!/usr/bin/env python3
"""The keyboard against a text-checking service it reaches over the
network, on the real clock: a fake service on 127.0.0.1 that speaks the
autocorrect formats, answers canned edits and logs every request body.
Typing into an ordinary field sends the text; a secure-entry field, a field
with autocorrection off and a keyboard without full access send nothing.

usage: check_remote_service.py PROGRAM WORKDIR
"""
import http.server
import json
import os
import subprocess
import sys
import threading

CANNED = {
    "go": ("goes", "R:VERB:SVA"),
    "has": ("have", "R:VERB:SVA"),
}


class Service(http.server.BaseHTTPRequestHandler):
    log = []
    lock = threading.Lock()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        with Service.lock:
            Service.log.append({"path": self.path, "body": body})
        request = json.loads(body)
        text = request["text"]
        edits, corrected, shift, at = [], "", 0, 0
        for word in text.split(" "):
            bare = word.strip(".")
            if bare in CANNED:
                fix, kind = CANNED[bare]
                edits.append({"o_start": at, "o_end": at + len(bare), "o_str": bare,
                              "c_start": at + shift, "c_end": at + shift + len(fix), "c_str": fix,
                              "type": kind})
                shift += len(fix) - len(bare)
                corrected += word.replace(bare, fix) + " "
            else:
                corrected += word + " "
            at += len(word) + 1
        answer = {"dialect": request.get("dialect", "en"), "total_time": 0.01, "text": text,
                  "result": [{"corrected_text": corrected[:-1], "score": "0.9", "edits": edits}]}
        data = json.dumps(answer).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def host(work, name, **fields):
    """A host configuration file: full access and sentence capitals, with
    `fields` over them ("traits" merged)."""
    path = os.path.join(work, name + ".json")
    base = {"traits": {"autocapitalizationType": "sentences"}, "hasFullAccess": True}
    for key, value in fields.items():
        if key == "traits":
            base["traits"].update(value)
        else:
            base[key] = value
    with open(path, "w") as f:
        json.dump(base, f)
    return path


def main():
    program, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    config = os.path.join(work, "config.json")
    with open(config, "w") as f:
        json.dump({"textChecking": {"base": f"http://127.0.0.1:{server.server_port}",
                                    "key": "fake-key"}}, f)
    script = os.path.join(work, "type.script")
    with open(script, "w") as f:
        f.write('type "She go home. I has a cat."\nwait 3\nexpect text "She go home. I has a cat."\n')

    cases = [
        ("ordinary", host(work, "ordinary"), True),
        ("secure entry", host(work, "secure", traits={"isSecureTextEntry": True}), False),
        ("autocorrection off", host(work, "no-autocorrection", traits={"autocorrectionType": "no"}),
         False),
        ("no full access", host(work, "no-full-access", hasFullAccess=False), False),
    ]
    failures = []
    for name, host_path, sends in cases:
        with Service.lock:
            Service.log.clear()
        done = subprocess.run([program, "--services", "config", "--config", config, "--clock", "real",
                               "--host-config", host_path, "--json", "--script", script],
                              capture_output=True, text=True, timeout=300)
        if done.returncode != 0:
            failures.append(f"{name}: exit {done.returncode}: {done.stderr}")
            continue
        with Service.lock:
            log = list(Service.log)
        if not sends and log:
            failures.append(f"{name}: the service received {len(log)} requests: {log[:2]}")
        if sends:
            if not log:
                failures.append(f"{name}: the service received nothing")
            for entry in log:
                if not entry["path"].startswith("/autocorrect/v1?key=fake-key"):
                    failures.append(f"{name}: request to {entry['path']}")
            texts = [json.loads(e["body"])["text"] for e in log]
            if not any("She go home." in t for t in texts):
                failures.append(f"{name}: the typed sentence never reached the service: {texts}")
    server.shutdown()
    for message in failures:
        print("FAIL:", message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
