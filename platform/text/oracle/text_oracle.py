#!/usr/bin/python3
"""Holds the text layer against outside oracles on seeded random strings.

Characters must equal regex.findall(r'\\X', s) of the regex module; sentence
and word segments, UTF-16 counts, Emoji and White_Space membership, case
mapping and NFC must equal what PyICU (the same ICU) says. Run by CTest
with the path of TextOracleDriver.
"""

import json
import random
import subprocess
import sys

import icu
import regex

SEED = 20240611
COUNT = 10000

# Virama conjuncts stay out: ICU 72 joins them into one character, the
# regex module does not (the unit tests pin ICU's answer instead).
REPERTOIRE = (
    list("abcXYZ019 .,!?'\"#*")
    + ["\r", "\n", "\r\n", "\t"]
    + ["\u0301", "\u0308", "\u0323"]  # combining marks
    + ["\u200d", "\ufe0f", "\u20e3"]  # joiner, presentation selector, keycap
    + ["1\ufe0f\u20e3", "#\ufe0f\u20e3"]
    + ["\U0001f1e9", "\U0001f1ea", "\U0001f1eb"]  # regional indicators
    + ["\U0001f44d", "\U0001f468", "\U0001f469", "\u2764", "\u00a9", "\u231a"]
    + ["\U0001f3fb", "\U0001f3fd", "\U0001f3ff"]  # skin tones
    + ["\U0001f3f4\U000e0067\U000e0062\U000e0073\U000e0063\U000e0074\U000e007f", "\U000e0067"]
    + ["\u1100", "\u1161", "\u11a8", "\uac00", "\uac01"]  # Hangul jamo L V T, LV, LVT
    + ["\u0e01", "\u0e33", "\u0e34", "\u0e40"]  # Thai
    + ["\u0600", "\u0605", "\u06dd", "\u0661"]  # Arabic prepended concatenation marks
    + ["\u00e9", "\u00df", "\u0130", "\u03a3", "\u00a0", "\u2028", "\u2029", "\u0085"]
)


def random_string(rng):
    return "".join(rng.choice(REPERTOIRE) for _ in range(rng.randint(0, 12)))


def byte_offsets(s):
    """Maps every UTF-16 offset of s that starts a code point to its byte offset."""
    mapping, units, size = {}, 0, 0
    for ch in s:
        mapping[units] = size
        units += 2 if ord(ch) > 0xFFFF else 1
        size += len(ch.encode("utf-8"))
    mapping[units] = size
    return mapping


def segments(iterator, s, keep=lambda piece: True):
    iterator.setText(s)
    offsets = byte_offsets(s)
    utf16 = s.encode("utf-16-le")
    out, previous = [], 0
    for boundary in iterator:
        piece = utf16[previous * 2 : boundary * 2].decode("utf-16-le")
        if boundary > previous and keep(piece):
            out.append([offsets[previous], offsets[boundary]])
        previous = boundary
    return out


def holds_letter_or_digit(piece):
    letters = {icu.UCharCategory.UPPERCASE_LETTER, icu.UCharCategory.LOWERCASE_LETTER,
               icu.UCharCategory.TITLECASE_LETTER, icu.UCharCategory.MODIFIER_LETTER,
               icu.UCharCategory.OTHER_LETTER, icu.UCharCategory.DECIMAL_DIGIT_NUMBER}
    return any(icu.Char.charType(ch) in letters for ch in piece)


def expected(s, root, sentence_iterator, word_iterator):
    return {
        "chars": regex.findall(r"\X", s),
        "utf16": len(s.encode("utf-16-le")) // 2,
        "sentences": segments(sentence_iterator, s),
        "words": segments(word_iterator, s),
        "word_tokens": segments(word_iterator, s, holds_letter_or_digit),
        "emoji": [bool(icu.Char.hasBinaryProperty(ch, icu.UProperty.EMOJI)) for ch in s],
        "white_space": [bool(icu.Char.hasBinaryProperty(ch, icu.UProperty.WHITE_SPACE)) for ch in s],
        "upper": str(icu.UnicodeString(s).toUpper(root)),
        "lower": str(icu.UnicodeString(s).toLower(root)),
        "title": str(icu.UnicodeString(s).toTitle(root)),
        "nfc": icu.Normalizer2.getNFCInstance().normalize(s),
    }


def main():
    driver = sys.argv[1]
    rng = random.Random(SEED)
    strings = [random_string(rng) for _ in range(COUNT)]
    # A few fixed strings that the random draw might miss.
    strings += ["", "\r\n\r\n", "\U0001f468\u200d\U0001f469\u200d\U0001f467", "\u0600\u0661\u0662"]
    run = subprocess.run([driver], input="".join(json.dumps(s) + "\n" for s in strings),
                         capture_output=True, text=True, encoding="utf-8", check=True)
    answers = [json.loads(line) for line in run.stdout.split("\n") if line]
    if len(answers) != len(strings):
        print(f"driver answered {len(answers)} of {len(strings)} strings")
        return 1

    root = icu.Locale.getRoot()
    sentence_iterator = icu.BreakIterator.createSentenceInstance(root)
    word_iterator = icu.BreakIterator.createWordInstance(root)
    differences = 0
    for s, ours in zip(strings, answers):
        want = expected(s, root, sentence_iterator, word_iterator)
        want["count"] = want["index_count"] = len(want["chars"])
        want["index_utf16"] = want["utf16"]
        for key, value in want.items():
            if ours[key] != value:
                differences += 1
                if differences <= 20:
                    print(f"{key} differs for {s!r}: ours {ours[key]!r}, oracle {value!r}")
    print(f"text oracle: {len(strings)} strings, {differences} differences")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
