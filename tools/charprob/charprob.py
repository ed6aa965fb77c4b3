#!/usr/bin/python3
"""Next-letter probabilities of a language, for the keyboard's tap areas.

Reads a Debian word list (one word a line, UTF-8) and writes one JSON object:
context -> next letter -> probability, where the context is "" (a word's
start) or the one or two letters before. Each word counts once. Words are
NFC-normalised and lower-cased; possessive "'s" forms and words holding
anything but letters are dropped. Contexts seen fewer than MIN_CONTEXT_COUNT
times are left out, so that the keyboard falls back to the shorter context.

Output is deterministic: sorted keys, no spaces, UTF-8, each value the
shortest decimal text that reads back to the same 32-bit float.

    charprob.py WORDLIST OUTPUT
"""
import json
import struct
import sys
import unicodedata
from collections import defaultdict

# Below this many observations a context's distribution says little; the
# shorter context is the better guess.
MIN_CONTEXT_COUNT = 50


def to_float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def shortest_float32(value):
    target = to_float32(value)
    for digits in range(1, 10):
        text = "%.*g" % (digits, target)
        if to_float32(float(text)) == target:
            break
    # "%g" writes exponents as "e-07", which JSON reads as well.
    return text


def words_of(path):
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            word = unicodedata.normalize("NFC", line.strip()).lower()
            if not word or word.endswith("'s") or not word.isalpha():
                continue
            yield word


def counts_of(words):
    counts = defaultdict(lambda: defaultdict(int))
    for word in words:
        for i, letter in enumerate(word):
            if i == 0:
                counts[""][letter] += 1
            if i >= 1:
                counts[word[i - 1]][letter] += 1
            if i >= 2:
                counts[word[i - 2:i]][letter] += 1
    return counts


def matrix_text(counts):
    contexts = []
    for context in sorted(counts):
        table = counts[context]
        total = sum(table.values())
        if total < MIN_CONTEXT_COUNT:
            continue
        members = ",".join(
            json.dumps(letter, ensure_ascii=False) + ":" + shortest_float32(n / total)
            for letter, n in sorted(table.items()))
        contexts.append(json.dumps(context, ensure_ascii=False) + ":{" + members + "}")
    return "{" + ",".join(contexts) + "}\n"


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    text = matrix_text(counts_of(words_of(argv[1])))
    with open(argv[2], "w", encoding="utf-8", newline="\n") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
