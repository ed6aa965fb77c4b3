#!/usr/bin/env python3
"""The command line as a user meets it: --help names every option and
command, and each bad invocation ends with exit status 2 (or 1 for a failing
script) and one message that names the culprit, never a crash.

usage: check_command_line.py PROGRAM WORKDIR
"""
import os
import subprocess
import sys

OPTIONS = ["--demo", "--script", "--interactive", "--services", "--host-config", "--config",
           "--home", "--profile", "--dark", "--language", "--set", "--skip-onboarding", "--json",
           "--png-dir", "--clock", "--report-memory", "--web", "--port", "--help"]
COMMANDS = ["tap", "tap-at", "type", "longpress", "hold", "slide-space", "suggest", "undo", "keep",
            "emoji-suggest", "emoji-pick", "emoji-search", "letters", "mainbutton", "correction",
            "language", "user-text", "user-cursor", "user-select", "user-tap", "set", "wait", "png",
            "state", "quit", "expect", "live", "help"]


def main():
    program, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failures = []

    def write(name, text):
        path = os.path.join(work, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    shown = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60)
    if shown.returncode != 0:
        failures.append("--help exits %d" % shown.returncode)
    for word in OPTIONS + COMMANDS:
        if word not in shown.stdout.split() and ("  " + word + " ") not in shown.stdout:
            if not any(line.lstrip().startswith(word) for line in shown.stdout.splitlines()):
                failures.append("--help does not list " + word)

    bad_host = write("bad-host.json", '{"beforeWindow": 64, "colour": "blue"}')
    invalid_host = write("invalid-host.json", '{"currentInputMode": 5}')
    not_json = write("not-json.json", "{beforeWindow")
    script = write("fails-on-3.script", 'type "hi"\nexpect text "hi"\nexpect text "ho"\n')
    unreadable_script = write("bad-syntax.script", 'tap q\n\nwiat 1\n')
    cases = [
        (["--frobnicate"], 2, "--frobnicate"),
        (["--script", os.path.join(work, "missing.script")], 2, "missing.script"),
        (["--profile", "999x1@9", "--script", script], 2, "999x1@9"),
        (["--host-config", bad_host, "--script", script], 2, "colour"),
        (["--host-config", invalid_host, "--script", script], 2, "invalid-host.json"),
        (["--host-config", not_json, "--script", script], 2, "not-json.json"),
        (["--host-config", os.path.join(work, "none.json"), "--script", script], 2, "none.json"),
        (["--services", "config", "--script", script], 2, "--services config"),
        (["--services", "sometimes", "--script", script], 2, "sometimes"),
        (["--clock", "sundial", "--script", script], 2, "sundial"),
        (["--language", "fr", "--script", script], 2, "fr"),
        (["--set", "novalue", "--script", script], 2, "novalue"),
        (["--script"], 2, "--script"),
        (["--web", "--port", "65536"], 2, "65536"),
        (["--web", "--port", "80x"], 2, "80x"),
        (["--port", "8080", "--script", script], 2, "--port"),
        (["--web", "--script", script], 2, "--web"),
        (["--script", unreadable_script], 1, "line 3"),
        (["--script", script], 1, "line 3"),
    ]
    for args, status, culprit in cases:
        done = subprocess.run([program, *args], capture_output=True, text=True, timeout=300,
                              stdin=subprocess.DEVNULL)
        label = " ".join(args)
        if done.returncode != status:
            failures.append(f"{label}: exit {done.returncode}, wanted {status}\n{done.stderr}")
        if culprit not in done.stderr:
            failures.append(f"{label}: the message does not name {culprit!r}: {done.stderr!r}")
        if "AddressSanitizer" in done.stderr or "runtime error" in done.stderr or "terminate" in done.stderr:
            failures.append(f"{label}: crashed: {done.stderr}")
        if status == 2 and "usage: stilora-keyboard" not in done.stderr:
            failures.append(f"{label}: no usage line after the message")
    for message in failures:
        print("FAIL:", message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
