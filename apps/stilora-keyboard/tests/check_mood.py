#!/usr/bin/python3
"""The mood panel end to end, on the real clock: the keyboard opens it from
the feature tabs and asks the fake text-checking server's mood route (served
here over HTTP from text_checking_routes.answer), whose log shows what left
the keyboard. An ordinary field gets the moods and asks again about an edited
text; a secure-entry field sends nothing and shows the no-result message, and
without full access the feature tabs cannot be opened at all.

usage: check_mood.py PROGRAM WORKDIR SYNONYMS_SQLITE
"""
import http.server
import json
import os
import subprocess
import sys
import threading
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import text_checking_routes as routes  # noqa: E402
from check_remote_service import host  # noqa: E402

API_KEY = "mood-test-key"
NO_RESULT = "No mood found"


class Service(http.server.BaseHTTPRequestHandler):
    options = None
    log = []
    lock = threading.Lock()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0") or "0"))
        path, _, query = self.path.partition("?")
        status, kind, data = routes.answer(path, query, body, Service.options, {})
        with Service.lock:
            Service.log.append({"path": path, "status": status,
                                "body": body.decode("utf-8", "replace")})
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def run(program, work, config, host_path, script_text):
    script = os.path.join(work, "mood.script")
    with open(script, "w") as f:
        f.write(script_text)
    done = subprocess.run([program, "--services", "config", "--config", config, "--clock", "real",
                           "--skip-onboarding", "--host-config", host_path, "--json",
                           "--script", script], capture_output=True, text=True, timeout=600)
    steps = [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]
    return done, steps


def mood_requests():
    with Service.lock:
        return [json.loads(e["body"]) for e in Service.log if e["path"] == routes.MOOD_PATH]


def serve(work, synonyms, api_key):
    """Starts the server; gives it and the keyboard configuration that
    points at it."""
    os.makedirs(work, exist_ok=True)
    Service.options = types.SimpleNamespace(api_key=api_key, synonyms=synonyms)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    config = os.path.join(work, "config.json")
    with open(config, "w") as f:
        json.dump({"textChecking": {"base": f"http://127.0.0.1:{server.server_port}",
                                    "key": api_key}}, f)
    return server, config


def main():
    program, work, synonyms = sys.argv[1], sys.argv[2], sys.argv[3]
    server, config = serve(work, synonyms, API_KEY)
    failures = []

    # An ordinary field: the moods of the whole text. The panel covers the
    # keys; an edit in the host makes the keyboard read the field again,
    # which closes the panel, and opening it again asks about the new text.
    done, steps = run(program, work, config, host(work, "ordinary"),
                      'user-text "I am so happy today!"\n'
                      'feature mood\n'
                      'expect panel MoodDetailViewController\n'
                      'expect mood-top "Joyful 92%"\n'
                      'user-text "I am so happy today! Wow, so glad and sad."\n'
                      'feature mood\n'
                      'expect mood-top "Joyful 92%"\n')
    if done.returncode != 0:
        failures.append(f"ordinary: exit {done.returncode}: {done.stderr.strip()}")
    asked = mood_requests()
    texts = [r.get("text") for r in asked]
    if not texts or texts[0] != "I am so happy today!":
        failures.append(f"ordinary: the first mood request was not the field's text: {texts}")
    if "I am so happy today! Wow, so glad and sad." not in texts:
        failures.append(f"ordinary: the edited text was never asked about: {texts}")
    if any(r.get("dialect") != "multi" for r in asked):
        failures.append(f"ordinary: a request not in the dialect multi: {asked}")
    with Service.lock:
        refused = [e for e in Service.log if e["path"] == routes.MOOD_PATH and e["status"] != 200]
    if refused:
        failures.append(f"ordinary: refused mood requests: {refused}")
    if steps:
        mood = steps[-1]["state"].get("mood") or {}
        # Joy, then surprise and sadness; optimism (0.3) stays below the bar.
        wanted = ["Joyful 92%", "Surprised 80%", "Sad 85%"]
        if mood.get("badge") != "92%" or sorted(mood.get("rows", [])) != sorted(wanted):
            failures.append(f"ordinary: after the edit the panel shows {mood}, not {wanted}")
        elif mood["rows"][0] != "Joyful 92%" or mood["rows"][1] != "Sad 85%":
            failures.append(f"ordinary: the rows are not best first: {mood['rows']}")

    # In a secure-entry field nothing leaves and the panel says it found no
    # mood.
    with Service.lock:
        Service.log.clear()
    done, steps = run(program, work, config,
                      host(work, "secure", traits={"isSecureTextEntry": True}),
                      'user-text "I am so happy today!"\n'
                      'feature mood\n'
                      'expect panel MoodDetailViewController\n'
                      f'expect mood-message "{NO_RESULT}"\n'
                      'expect mood-top none\n')
    if done.returncode != 0:
        failures.append(f"secure entry: exit {done.returncode}: {done.stderr.strip()}")
    with Service.lock:
        if Service.log:
            failures.append(f"secure entry: the server received {Service.log}")

    # Without full access the main button never opens the corrections row, so the feature tabs stay out of reach and nothing
    # leaves.
    with Service.lock:
        Service.log.clear()
    no_access = host(work, "no-full-access", hasFullAccess=False)
    done, steps = run(program, work, config, no_access,
                      'user-text "I am so happy today!"\nfeature mood\n')
    if done.returncode != 1 or "did not open the corrections row" not in done.stderr:
        failures.append(f"no full access: feature mood gave {done.returncode}: {done.stderr}")
    if steps and steps[-1]["state"].get("mood"):
        failures.append(f"no full access: a mood panel opened: {steps[-1]['state']}")
    with Service.lock:
        if Service.log:
            failures.append(f"no full access: the server received {Service.log}")
    server.shutdown()
    for message in failures:
        print("FAIL:", message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
