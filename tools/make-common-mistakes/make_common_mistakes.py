#!/usr/bin/python3
"""Writes the widget's "common-mistakes.sqlite".

    make_common_mistakes.py CODESPELL_DICTIONARY WORD_LIST PHRASES_TSV OUT

Table `words(correct, wrong)`: codespell's misspellings ("wrong->right")
that have exactly one correction, where both forms are 3 to 14 lower-case
letters, the right form is in the word list and the wrong one is not.
Ordered by correct form, then wrong form.

Table `phrases(correct, wrong)`: the hand-written grammar mistakes, one
"correct<TAB>wrong" line each; a line without exactly two non-empty,
different columns fails the build.

Written to a temporary file and renamed, with a fixed page size and a final
VACUUM, so two runs over the same inputs write the same file.
"""

import os
import re
import sqlite3
import sys

WORD = re.compile(r"^[a-z]{3,14}$")


def word_pairs(dictionary, word_list):
    with open(word_list, encoding="utf-8") as lines:
        known = {line.strip() for line in lines}
    pairs = set()
    with open(dictionary, encoding="utf-8") as lines:
        for line in lines:
            wrong, arrow, corrections = line.strip().partition("->")
            if not arrow:
                continue
            corrections = [c.strip() for c in corrections.split(",") if c.strip()]
            if len(corrections) != 1:
                continue
            right = corrections[0]
            if (WORD.match(wrong) and WORD.match(right) and right in known
                    and wrong not in known and wrong != right):
                pairs.add((right, wrong))
    return sorted(pairs)


def phrase_pairs(path):
    pairs = []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            columns = line.rstrip("\n").split("\t")
            if (len(columns) != 2 or not columns[0].strip() or not columns[1].strip()
                    or columns[0] == columns[1]):
                sys.exit("%s:%d: want two non-empty, different columns" % (path, number))
            pairs.append((columns[0], columns[1]))
    return pairs


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    dictionary, word_list, phrases, out = sys.argv[1:]
    words = word_pairs(dictionary, word_list)
    sentences = phrase_pairs(phrases)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    temporary = out + ".tmp"
    if os.path.exists(temporary):
        os.remove(temporary)
    db = sqlite3.connect(temporary)
    db.execute("PRAGMA page_size = 4096")
    db.execute("PRAGMA journal_mode = OFF")
    for table, rows in (("words", words), ("phrases", sentences)):
        db.execute("CREATE TABLE %s (correct TEXT NOT NULL, wrong TEXT NOT NULL)" % table)
        db.executemany("INSERT INTO %s VALUES (?, ?)" % table, rows)
    db.commit()
    db.execute("VACUUM")
    db.close()
    os.replace(temporary, out)
    print("make-common-mistakes: %d words, %d phrases" % (len(words), len(sentences)))


if __name__ == "__main__":
    main()
