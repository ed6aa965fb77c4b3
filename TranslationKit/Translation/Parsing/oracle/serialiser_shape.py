#!/usr/bin/python3
"""Checks the key set of every object kind in the serialiser's output.

Runs SerialiserShapeDriver, which prints a written result with every item
present and one with every item absent, and walks both with json from the
standard library. Exits non-zero on any object with other keys.
"""

import json
import subprocess
import sys

KEYS = {
    "top": {"source", "target", "did_you_mean", "wrong_language"},
    "side": {"text", "dialect", "gender", "attribution", "transliteration", "meanings",
             "contribution", "verbs"},
    "attribution": {"provider", "link"},
    "meaning": {"class", "context", "entries"},
    "contribution": {"display"},
    "verb": {"infinitive", "dialect", "forms", "participle_1", "participle_2", "ranges_in_text"},
    "forms": {"present_tense_name", "tenses"},
    "tense": {"name", "modi"},
    "mood": {"name", "conjugations"},
    "conjugation": {"text", "pronoun_range"},
    "range": {"start", "end"},
    "occurrence": {"start", "end", "context"},
}

seen = set()
problems = []


def check(kind, value):
    if value is None:
        return
    seen.add(kind)
    if set(value) != KEYS[kind]:
        problems.append(f"{kind}: {sorted(value)}")


def side(value):
    check("side", value)
    check("attribution", value["attribution"])
    check("contribution", value["contribution"])
    for meaning in value["meanings"] or []:
        check("meaning", meaning)
        for entry in meaning["entries"]:
            side(entry)
    for verb in value["verbs"] or []:
        check("verb", verb)
        forms = verb["forms"]
        check("forms", forms)
        for tense in (forms or {}).get("tenses", []):
            check("tense", tense)
            for mood in tense["modi"]:
                check("mood", mood)
                for conjugation in mood["conjugations"]:
                    check("conjugation", conjugation)
                    check("range", conjugation["pronoun_range"])
        for occurrence in verb["ranges_in_text"]:
            check("occurrence", occurrence)


def main():
    lines = subprocess.run([sys.argv[1]], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    full, empty = (json.loads(line) for line in lines)
    for result in (full, empty):
        check("top", result)
        side(result["source"])
        side(result["target"])
    if any(empty["source"][key] is not None for key in KEYS["side"] - {"text", "dialect"}):
        problems.append("absent items are not null")
    if seen != set(KEYS):
        problems.append(f"kinds never written: {sorted(set(KEYS) - seen)}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
