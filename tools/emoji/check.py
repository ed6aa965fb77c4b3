"""Reads emoji-test.txt, DerivedAge.txt and the CLDR annotations by itself
and compares every entry of the generated emoji lists with its own answer;
then checks a few entries by name. Standard library only."""
import json
import os
import sys
import unicodedata
import xml.etree.ElementTree as ET

GROUPS = ["Smileys & Emotion", "People & Body", "Animals & Nature", "Food & Drink",
          "Travel & Places", "Activities", "Objects", "Symbols", "Flags"]


def test_entries(unicode_dir):
    entries, group = [], None
    with open(os.path.join(unicode_dir, "emoji", "emoji-test.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# group: "):
                group = line[len("# group: "):].strip()
                continue
            if not line or line.startswith("#") or ";" not in line:
                continue
            points, rest = line.split(";", 1)
            status, comment = rest.split("#", 1)
            if status.strip() != "fully-qualified" or group not in GROUPS:
                continue
            cps = [int(p, 16) for p in points.split()]
            if any(0x1F3FB <= c <= 0x1F3FF for c in cps):
                continue
            words = comment.strip().split(" ", 2)
            entries.append((cps, group, words[1][1:], words[2].strip()))
    return entries


def ages(unicode_dir):
    spans = []
    with open(os.path.join(unicode_dir, "DerivedAge.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0]
            if ";" not in line:
                continue
            rng, age = (part.strip() for part in line.split(";"))
            first, _, last = rng.partition("..")
            major, minor = age.split(".")
            spans.append((int(first, 16), int(last or first, 16), int(major), int(minor)))
    return spans


def annotations(cldr_dir, language):
    found = {}
    for folder in ("annotationsDerived", "annotations"):
        path = os.path.join(cldr_dir, folder, language + ".xml")
        if not os.path.exists(path):
            continue
        for node in ET.parse(path).iter("annotation"):
            key = node.get("cp").replace("\ufe0f", "")
            entry = found.setdefault(key, {})
            text = node.text or ""
            if node.get("type") == "tts":
                entry["name"] = text.strip()
            elif node.get("type") is None:
                keywords = []
                for part in text.split("|"):
                    part = part.strip()
                    if part and part not in keywords:
                        keywords.append(part)
                entry["keywords"] = keywords
    return found


def alias(description):
    out, gap = [], False
    for c in description.lower():
        if unicodedata.category(c)[0] in "LN":
            if gap and out:
                out.append("_")
            gap = False
            out.append(c)
        else:
            gap = True
    return "".join(out)


def main():
    unicode_dir, cldr_dir, out_dir = sys.argv[1:4]
    entries = test_entries(unicode_dir)
    spans = ages(unicode_dir)
    english = annotations(cldr_dir, "en")

    def age(c):
        for first, last, major, minor in spans:
            if first <= c <= last:
                return (major, minor)
        raise SystemExit("no age for %x" % c)

    lists = {}
    for language in ("en", "de", "es"):
        own = annotations(cldr_dir, language)
        with open(os.path.join(out_dir, language, "emoji.json"), encoding="utf-8") as f:
            got = json.load(f)
        lists[language] = got
        if len(got) != len(entries):
            raise SystemExit("%s: %d entries, expected %d" % (language, len(got), len(entries)))
        for index, (cps, group, version, name) in enumerate(entries):
            key = "".join(chr(c) for c in cps if c != 0xFE0F)
            mine, theirs = own.get(key, {}), english.get(key, {})
            description = mine.get("name") or theirs.get("name") or name
            if "keywords" in mine:
                tags = mine["keywords"]
            elif "keywords" in theirs:
                tags = theirs["keywords"]
            else:
                tags = [name]
            major, minor = max(age(c) for c in cps)
            want = {
                "emoji": "".join(chr(c) for c in cps),
                "description": description,
                "category": group,
                "aliases": [alias(description)],
                "tags": tags,
                "unicode_version": "%d.%d" % (major, minor),
                "ios_version": version,
            }
            if got[index] != want:
                raise SystemExit("%s entry %d differs:\n got  %r\n want %r" %
                                 (language, index, got[index], want))

    def entry(language, emoji):
        return next(e for e in lists[language] if e["emoji"] == emoji)

    cat = "\U0001F408"
    checks = [
        (entry("de", cat)["description"] == "Katze", "de cat is Katze"),
        (set(["Haustier", "Katze", "Tier"]) <= set(entry("de", cat)["tags"]), "de cat's tags"),
        (entry("es", cat)["description"] == "gato", "es cat is gato"),
        (entry("en", "\u263a\ufe0f")["description"] == "smiling face",
         "the en name of the smiling face without U+FE0F in CLDR"),
        (entry("de", cat)["aliases"] == ["katze"], "de alias"),
    ]
    for ok, what in checks:
        if not ok:
            raise SystemExit("check failed: " + what)
    print("emoji lists: %d entries in each of en, de, es agree" % len(entries))


main()
