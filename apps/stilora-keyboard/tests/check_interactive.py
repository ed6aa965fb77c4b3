#!/usr/bin/env python3
"""The interactive simulator as a person uses it, in a tmux pane: line
commands, then live mode (keys pressed become key taps), then quit. The host
text must show after each step, the program must end with status 0 and the
terminal must be as it was.

usage: check_interactive.py PROGRAM WORKDIR
"""
import os
import shlex
import subprocess
import sys
import time


def session(program, work, name, steps, finish, wanted_status, failures):
    """Runs the program in a tmux pane: each step sends keys and waits for
    text in the pane; `finish` ends it; then checks the exit status and
    that the terminal is as it was."""
    socket = f"stilora-keyboard-test-{os.getpid()}-{name}"
    before, after, status = (os.path.join(work, f"{name}-{n}") for n in ("stty-before", "stty-after", "status"))
    for path in (before, after, status):
        if os.path.exists(path):
            os.remove(path)
    # The shell around the program ignores Ctrl-C, so that it lives on to
    # write the status; the program sets its own handler.
    inner = (f"trap '' INT; stty -a > {shlex.quote(before)}; {shlex.quote(program)} --interactive; "
             f"echo $? > {shlex.quote(status)}.tmp; stty -a > {shlex.quote(after)}; "
             f"mv {shlex.quote(status)}.tmp {shlex.quote(status)}; sleep 30")
    tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
    subprocess.run(tmux + ["new-session", "-d", "-s", "sim", "-x", "120", "-y", "40", "sh", "-c", inner],
                   check=True)
    try:
        def pane():
            return subprocess.run(tmux + ["capture-pane", "-p", "-t", "sim", "-S", "-2000"],
                                  capture_output=True, text=True).stdout

        def wait_for(text, seconds=120):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                if text in pane():
                    return True
                time.sleep(0.2)
            failures.append(f"{name}: never saw {text!r}; the pane shows:\n{pane()[-3000:]}")
            return False

        def keys(*words):
            subprocess.run(tmux + ["send-keys", "-t", "sim", *words], check=True)

        # The prompt's trailing blank is not in the captured pane.
        if wait_for("stilora>"):
            for words, shown in steps:
                keys(*words)
                if not wait_for(shown):
                    break
        keys(*finish)
        deadline = time.monotonic() + 60
        while not os.path.exists(status) and time.monotonic() < deadline:
            time.sleep(0.2)
        if not os.path.exists(status):
            failures.append(f"{name}: the program did not end; the pane shows:\n" + pane()[-3000:])
            return
        code = open(status).read().strip()
        if code != str(wanted_status):
            failures.append(f"{name}: the program ended with status {code}, not {wanted_status}")
        if open(before).read() != open(after).read():
            failures.append(f"{name}: the terminal settings differ after the program")
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)


def main():
    program, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    failures = []
    session(program, work, "typing", [
        (['type "hello"', "Enter"], 'text: "hello|"'),
        (["tap space", "Enter"], 'text: "hello |"'),
        (["live", "Enter"], "live: keys tap the keyboard"),
        (["h"], 'text: "hello h|"'),
        (["i"], 'text: "hello hi|"'),
        (["Space"], 'text: "hello hi |"'),
        (["Escape"], "live: back to commands"),
    ], ["quit", "Enter"], 0, failures)
    # Interrupted in live mode, with the terminal raw: it is put back.
    session(program, work, "interrupt", [
        (["live", "Enter"], "live: keys tap the keyboard"),
        (["o"], 'text: "o|"'),
    ], ["C-c"], 130, failures)
    for message in failures:
        print("FAIL:", message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
