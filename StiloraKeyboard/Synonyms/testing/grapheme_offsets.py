#!/usr/bin/python3
"""Reads JSON lines {"text": ..., "location": ..., "length": ...} (a UTF-16
range of the text) and prints, per line, the characters (extended grapheme
clusters, regex's \\X) before the range's start and before its end."""
import json
import sys

import regex

for line in sys.stdin:
    case = json.loads(line)
    units = case["text"].encode("utf-16-le")
    lower = case["location"] * 2
    upper = (case["location"] + case["length"]) * 2

    def characters(end):
        return len(regex.findall(r"\X", units[:end].decode("utf-16-le")))

    print(characters(lower), characters(upper))
