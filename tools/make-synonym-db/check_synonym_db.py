#!/usr/bin/python3
"""Checks the synonym databases that the build wrote.

    check_synonym_db.py BUNDLE_DIR PROFANITY_FILE GENERATOR_COMMAND...

GENERATOR_COMMAND is the build's own command line less its --out; it runs
again into a temporary folder to show that the output is deterministic.
The English answers are checked against WordNet's own `wn` command.
"""

import os
import random
import re
import sqlite3
import subprocess
import sys
import tempfile
import unittest

BUNDLE = None
PROFANITY = None
GENERATOR = None

DATABASES = {
    "en": "synonyms.sqlite",
    "en-filtered": "synonyms-filtered.sqlite",
    "de": os.path.join("de", "synonyms.sqlite"),
    "es": os.path.join("es", "synonyms.sqlite"),
}
# Row counts and file sizes (bytes) the Debian 12 sources give, with room for
# a revised package; far outside them something in the rules broke.
EXPECTED = {
    "en": ((250_000, 360_000), (12_000_000, 24_000_000)),
    "en-filtered": ((100_000, 200_000), (4_000_000, 12_000_000)),
    "de": ((800_000, 1_300_000), (45_000_000, 85_000_000)),
    "es": ((180_000, 320_000), (8_000_000, 18_000_000)),
}


def connect(name):
    path = os.path.join(BUNDLE, DATABASES[name])
    return sqlite3.connect("file:%s?mode=ro" % path, uri=True)


def synonyms(connection, word, limit=-1):
    return [row[0] for row in connection.execute(
        "SELECT synonym FROM synonyms WHERE word = ? ORDER BY score DESC LIMIT ?", (word, limit))]


def seeded_headwords(connection, count, seed):
    words = [row[0] for row in connection.execute("SELECT DISTINCT word FROM synonyms ORDER BY word")]
    return random.Random(seed).sample(words, count)


class EveryFile(unittest.TestCase):
    def test_format_is_the_four_columns_without_nulls_and_with_the_index(self):
        for name in DATABASES:
            with self.subTest(name), connect(name) as db:
                columns = [(row[1], row[2], row[3]) for row in db.execute("PRAGMA table_info(synonyms)")]
                self.assertEqual(columns, [("word", "TEXT", 1), ("synonym", "TEXT", 1),
                                           ("pos", "TEXT", 1), ("score", "REAL", 1)])
                self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
                nulls = db.execute("SELECT count(*) FROM synonyms WHERE word IS NULL OR synonym IS NULL "
                                   "OR pos IS NULL OR score IS NULL").fetchone()[0]
                self.assertEqual(nulls, 0)
                index = [row[2] for row in db.execute("PRAGMA index_info(synonyms_word)")]
                self.assertEqual(index, ["word", "score"])
                types = db.execute("SELECT DISTINCT typeof(word), typeof(synonym), typeof(pos), "
                                   "typeof(score) FROM synonyms").fetchall()
                self.assertEqual(types, [("text", "text", "text", "real")])

    def test_rows_follow_the_rules(self):
        for name in DATABASES:
            with self.subTest(name), connect(name) as db:
                headwords = [row[0] for row in db.execute("SELECT DISTINCT word FROM synonyms")]
                self.assertEqual([w for w in headwords if w != w.lower()], [])
                for marker in ("_", "(p)", "(a)", "(ip)", "(ugs.)", "(fig.)", "..."):
                    found = db.execute("SELECT count(*) FROM synonyms WHERE instr(word, ?) "
                                       "OR instr(synonym, ?)", (marker, marker)).fetchone()[0]
                    self.assertEqual(found, 0, marker)
                self.assertEqual(db.execute("SELECT count(*) FROM synonyms "
                                            "WHERE synonym = word").fetchone()[0], 0)
                self.assertEqual(db.execute("SELECT count(*) FROM (SELECT word, synonym FROM synonyms "
                                            "GROUP BY word, synonym HAVING count(*) > 1)").fetchone()[0],
                                 0)

    def test_rows_are_stored_in_length_word_score_order(self):
        for name in DATABASES:
            with self.subTest(name), connect(name) as db:
                keys = [(len(w), w, -s, syn) for w, syn, s in
                        db.execute("SELECT word, synonym, score FROM synonyms ORDER BY rowid")]
                self.assertTrue(all(a <= b for a, b in zip(keys, keys[1:])))

    def test_sizes_lie_in_their_ranges(self):
        for name, ((low_rows, high_rows), (low_bytes, high_bytes)) in EXPECTED.items():
            with self.subTest(name), connect(name) as db:
                rows = db.execute("SELECT count(*) FROM synonyms").fetchone()[0]
                self.assertTrue(low_rows <= rows <= high_rows, rows)
                size = os.path.getsize(os.path.join(BUNDLE, DATABASES[name]))
                self.assertTrue(low_bytes <= size <= high_bytes, size)

    def test_notices_lie_beside_the_databases(self):
        for folder in ("", "de", "es"):
            notice = os.path.join(BUNDLE, folder, "synonyms-NOTICE.txt")
            with open(notice, encoding="utf-8") as text:
                self.assertIn("Copyright", text.read())


class English(unittest.TestCase):
    def test_everyday_words(self):
        with connect("en") as db:
            self.assertEqual(synonyms(db, "big")[0], "large")
            happy = synonyms(db, "happy")
            self.assertIn("glad", happy)
            self.assertNotIn("unhappy", happy)
            self.assertEqual({row[0] for row in db.execute("SELECT DISTINCT pos FROM synonyms")},
                             {"noun", "verb", "adj", "adv"})

    def test_synonyms_are_what_wordnet_itself_lists(self):
        with connect("en") as db:
            for word in seeded_headwords(db, 200, 47):
                shown = subprocess.run(["wn", word.replace(" ", "_"), "-synsn", "-synsv", "-synsa",
                                        "-synsr"], capture_output=True, text=True).stdout
                shown = shown.replace("_", " ").lower()
                for synonym in synonyms(db, word):
                    self.assertIn(synonym.lower(), shown, word)

    def test_filtered_variant_keeps_single_clean_short_words(self):
        with open(PROFANITY, encoding="utf-8") as lines:
            profanity = {line.strip().lower() for line in lines if line.strip()}
        pattern = re.compile(r"^(?:[^\W\d_]|['-])+$")
        with connect("en-filtered") as db, connect("en") as full:
            for word, synonym in db.execute("SELECT word, synonym FROM synonyms"):
                for text in (word, synonym):
                    self.assertTrue(len(text) <= 16 and pattern.match(text), text)
                    self.assertNotIn(text.lower(), profanity)
            longest = db.execute("SELECT max(length(word)), max(length(synonym)) FROM synonyms").fetchone()
            self.assertLessEqual(max(longest), 16)
            # Every filtered row is a row of the full file, with its score.
            full_rows = set(full.execute("SELECT word, synonym, pos, score FROM synonyms WHERE "
                                         "length(word) <= 16 AND length(synonym) <= 16 AND "
                                         "instr(word, ' ') = 0 AND instr(synonym, ' ') = 0"))
            filtered_rows = set(db.execute("SELECT word, synonym, pos, score FROM synonyms"))
            self.assertTrue(filtered_rows <= full_rows)


class GermanAndSpanish(unittest.TestCase):
    def test_everyday_words(self):
        with connect("de") as db:
            self.assertIn("froh", synonyms(db, "glücklich"))
        with connect("es") as db:
            self.assertIn("contento", synonyms(db, "feliz"))
        for name in ("de", "es"):
            with connect(name) as db:
                self.assertEqual([row[0] for row in db.execute("SELECT DISTINCT pos FROM synonyms")],
                                 ["any"])


class Determinism(unittest.TestCase):
    def test_a_second_run_writes_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(GENERATOR + ["--out", folder], check=True, capture_output=True)
            for name, relative in DATABASES.items():
                with self.subTest(name):
                    with open(os.path.join(folder, relative), "rb") as a, \
                            open(os.path.join(BUNDLE, relative), "rb") as b:
                        self.assertTrue(a.read() == b.read())
                    dumps = [subprocess.run(["sqlite3", path, ".dump"], capture_output=True,
                                            check=True).stdout
                             for path in (os.path.join(folder, relative),
                                          os.path.join(BUNDLE, relative))]
                    self.assertTrue(dumps[0] == dumps[1])


if __name__ == "__main__":
    BUNDLE, PROFANITY, GENERATOR = sys.argv[1], sys.argv[2], sys.argv[3:]
    unittest.main(argv=[sys.argv[0]])
