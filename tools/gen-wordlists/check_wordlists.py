#!/usr/bin/env python3
"""Checks the generated word lists: a second run gives the same bytes, every
corrections file is a JSON object of strings, the English corrections hold
"teh" -> "the", and the list sizes lie where the inputs put them."""
import json
import os
import subprocess
import sys
import tempfile

generator, bundle, hunspell, resources, codespell, *languages = sys.argv[1:]
codes = [argument.split("=", 1)[0] for argument in languages]
names = ["known_words.txt", "abbreviations.txt", "completions.txt"]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")[:-1]


with tempfile.TemporaryDirectory() as out:
    subprocess.run([generator, hunspell, resources, out, codespell, *languages], check=True)
    generated = [os.path.join(code, name) for code in codes for name in names]
    generated.append(os.path.join("en", "corrections.json"))
    for relative in generated:
        with open(os.path.join(out, relative), "rb") as a, \
                open(os.path.join(bundle, relative), "rb") as b:
            check(a.read() == b.read(), f"{relative}: a second run gave other bytes")

for code in codes:
    shipped = os.path.join(bundle, code, "corrections.json")
    if not os.path.exists(shipped):
        shipped = os.path.join(resources, code, "corrections.json")
    with open(shipped, encoding="utf-8") as f:
        corrections = json.load(f)
    check(isinstance(corrections, dict) and corrections, f"{shipped}: not a non-empty object")
    check(all(isinstance(k, str) and isinstance(v, str) and k and v
              for k, v in corrections.items()), f"{shipped}: a member is not a text")
    if code == "en":
        check(corrections.get("teh") == "the", "en corrections lack teh -> the")
        check(5000 <= len(corrections) <= 60000, f"en corrections: {len(corrections)}")

    for name in names:
        entries = lines(os.path.join(bundle, code, name))
        check(all(entries), f"{code}/{name}: an empty entry")
        check(not any(e.endswith("'s") for e in entries if name != "abbreviations.txt"),
              f"{code}/{name}: a possessive form")

expected = {
    # language: (known words, abbreviations), each as (least, most)
    "en": ((1000, 4000), (100, 2000)),
    "de": ((30, 300), (300, 3000)),
    "es": ((15000, 35000), (20, 1000)),
}
for code in codes:
    (known_low, known_high), (abbr_low, abbr_high) = expected[code]
    known = len(lines(os.path.join(bundle, code, "known_words.txt")))
    abbreviations = lines(os.path.join(bundle, code, "abbreviations.txt"))
    check(known_low <= known <= known_high, f"{code}: {known} known words")
    check(abbr_low <= len(abbreviations) <= abbr_high,
          f"{code}: {len(abbreviations)} abbreviations")
    extras = lines(os.path.join(resources, code, "abbreviations.extra.txt"))
    check(set(extras) <= set(abbreviations), f"{code}: hand-written abbreviations missing")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
