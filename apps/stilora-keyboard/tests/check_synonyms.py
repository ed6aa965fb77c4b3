#!/usr/bin/python3
"""The synonyms panel end to end, on the real clock, against the fake
text-checking server's contextual-synonyms route (the mood check's server):
the keyboard opens the panel from the feature tabs, the words of the first
three sentences go out, a chosen chip replaces its word in the field and the
panel shows the new text; a secure-entry field sends nothing, and without
full access the panel cannot be opened.
usage: check_synonyms.py PROGRAM WORKDIR SYNONYMS_SQLITE
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import text_checking_routes as routes  # noqa: E402
from check_mood import Service, run, serve  # noqa: E402
from check_remote_service import host  # noqa: E402

API_KEY = "synonyms-test-key"
TEXT = "The big dog ran. A small cat sat. The old man slept. It was quickly done."
SENTENCES = ["The big dog ran.", "A small cat sat.", "The old man slept.", "It was quickly done."]


def asked_words():
    with Service.lock:
        bodies = [json.loads(e["body"]) for e in Service.log if e["path"] == routes.SYNONYMS_PATH]
    return [(b["text"], b["text"][b["start"]:b["end"]]) for b in bodies]


def synonyms_line(step):
    return step["state"].get("synonyms") or ""


def main():
    program, work, synonyms = sys.argv[1], sys.argv[2], sys.argv[3]
    server, config = serve(work, synonyms, API_KEY)
    failures = []

    # An ordinary field: open, choose "big", take the second chip, apply.
    done, steps = run(program, work, config, host(work, "ordinary"),
                      f'user-text "{TEXT}"\n'
                      'feature synonyms\n'
                      'expect panel SynonymsDetailViewController\n'
                      'synonyms word "big"\n'
                      'synonyms chip 1\n'
                      'synonyms apply\n'
                      'wait 1\n')
    if done.returncode != 0:
        failures.append(f"ordinary: exit {done.returncode}: {done.stderr.strip()}")
    asked = asked_words()
    # The words of the first three pages (in any order: the requests run
    # side by side), then (after Apply) those of the
    # changed text's pages; the fourth page is never shown, so never asked.
    first = [("The big dog ran.", "big"), ("A small cat sat.", "small"),
             ("The old man slept.", "old")]
    if sorted(asked[:3]) != sorted(first):
        failures.append(f"ordinary: the first requests were not the first pages' words: {asked}")
    if any(sentence == SENTENCES[3] for sentence, _ in asked):
        failures.append(f"ordinary: the fourth sentence was asked about: {asked}")
    chosen = [s for s in steps if s.get("command", "").startswith("synonyms chip")]
    if steps and chosen:
        chips = synonyms_line(chosen[-1]).partition("chips:")[2].split()
        starred = [c[:-1] for c in chips if c.endswith("*")]
        want = TEXT.replace("big", starred[0], 1) if starred else None
        if not starred or starred[0] == "big":
            failures.append(f"ordinary: chip 1 was not chosen: {synonyms_line(chosen[-1])}")
        elif steps[-1]["state"]["text"] != want:
            failures.append(f"ordinary: the field reads {steps[-1]['state']['text']!r}, not {want!r}")
        elif "[big]" in synonyms_line(steps[-1]):
            failures.append(f"ordinary: the panel still shows the old text: {synonyms_line(steps[-1])}")
    else:
        failures.append(f"ordinary: no step chose a chip: {[s.get('command') for s in steps]}")

    # A secure-entry field: nothing leaves.
    with Service.lock:
        Service.log.clear()
    done, steps = run(program, work, config,
                      host(work, "secure", traits={"isSecureTextEntry": True}),
                      f'user-text "{TEXT}"\nfeature synonyms\n'
                      'expect panel SynonymsDetailViewController\nwait 1\n')
    if done.returncode != 0:
        failures.append(f"secure entry: exit {done.returncode}: {done.stderr.strip()}")
    with Service.lock:
        if Service.log:
            failures.append(f"secure entry: the server received {Service.log}")

    # Without full access the feature tabs stay out of reach; nothing leaves.
    with Service.lock:
        Service.log.clear()
    done, steps = run(program, work, config, host(work, "no-full-access", hasFullAccess=False),
                      f'user-text "{TEXT}"\nfeature synonyms\n')
    if done.returncode != 1 or "did not open the corrections row" not in done.stderr:
        failures.append(f"no full access: feature synonyms gave {done.returncode}: {done.stderr}")
    with Service.lock:
        if Service.log:
            failures.append(f"no full access: the server received {Service.log}")
    server.shutdown()
    for message in failures:
        print("FAIL:", message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
