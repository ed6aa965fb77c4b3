#!/usr/bin/python3
"""Holds the verb occurrences' character positions against the regex module.

Runs VerbRangeOracleDriver, which prints seeded (text, start, end) triples with
the parser's verdict and the text the kept range covers. A range is valid when
0 <= start < end <= the number of \\X matches of the text; it covers the
matches from start up to end. Exits non-zero on any difference.
"""

import json
import subprocess
import sys

import regex


def main():
    driver = sys.argv[1]
    out = subprocess.run([driver], check=True, capture_output=True, text=True).stdout
    lines = out.splitlines()
    differences = 0
    valid_seen = 0
    for line in lines:
        case = json.loads(line)
        chars = regex.findall(r"\X", case["text"])
        start, end = case["start"], case["end"]
        valid = 0 <= start < end <= len(chars)
        covered = "".join(chars[start:end]) if valid else None
        valid_seen += valid
        if valid != case["valid"] or covered != case["covered"]:
            differences += 1
            if differences <= 10:
                print("difference:", json.dumps(case, ensure_ascii=False), "oracle:", valid, covered)
    print(f"{len(lines)} ranges, {valid_seen} valid, {differences} differences")
    # A run without enough of both verdicts would prove little.
    if len(lines) < 5000 or valid_seen < 500 or len(lines) - valid_seen < 500:
        print("too few cases of one verdict")
        return 1
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
