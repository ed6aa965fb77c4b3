#!/usr/bin/python3
"""Checks the widget's generated databases with the sqlite3 command.

    check_widget_databases.py WIDGET_BUNDLE KEYBOARD_SYNONYMS_FILTERED
        MAKE_COMMON_MISTAKES CODESPELL WORD_LIST PHRASES MAKE_WIDGET_SYNONYMS

The two generators run again into a temporary folder: their dumps must be
the same bytes.
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def sql(database, statement):
    out = subprocess.run(["sqlite3", "-readonly", "-json", database, statement],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out) if out.strip() else []


def scalar(database, statement):
    rows = sql(database, statement)
    return next(iter(rows[0].values())) if rows else None


class CommonMistakes(unittest.TestCase):
    def setUp(self):
        self.db = os.path.join(ARGS["bundle"], "common-mistakes.sqlite")

    def test_schema_and_content(self):
        schema = subprocess.run(["sqlite3", "-readonly", self.db, ".schema"], capture_output=True,
                                text=True, check=True).stdout
        self.assertIn("CREATE TABLE words (correct TEXT NOT NULL, wrong TEXT NOT NULL)", schema)
        self.assertIn("CREATE TABLE phrases (correct TEXT NOT NULL, wrong TEXT NOT NULL)", schema)
        self.assertGreaterEqual(scalar(self.db, "SELECT count(*) AS n FROM words"), 1000)
        self.assertGreaterEqual(scalar(self.db, "SELECT count(*) AS n FROM phrases"), 150)
        for table in ("words", "phrases"):
            bad = scalar(self.db, "SELECT count(*) AS n FROM %s WHERE correct IS NULL OR wrong IS "
                         "NULL OR correct = '' OR wrong = '' OR correct = wrong" % table)
            self.assertEqual(bad, 0, table)
        self.assertEqual(scalar(self.db, "SELECT 1 AS one FROM words WHERE correct='rhythm' AND "
                                "wrong='rythm'"), 1)
        ordered = sql(self.db, "SELECT correct, wrong FROM words ORDER BY rowid")
        keys = [(r["correct"], r["wrong"]) for r in ordered]
        self.assertEqual(keys, sorted(keys))
        self.assertEqual(scalar(self.db, "PRAGMA integrity_check"), "ok")


class WidgetSynonyms(unittest.TestCase):
    def setUp(self):
        self.db = os.path.join(ARGS["bundle"], "synonyms-filtered.sqlite")
        self.source = ARGS["source"]

    def test_same_rows_as_the_keyboard_file_best_first(self):
        for a, b in ((self.db, self.source), (self.source, self.db)):
            difference = subprocess.run(
                ["sqlite3", "-readonly", a, "ATTACH '%s' AS other; SELECT count(*) FROM (SELECT "
                 "word, synonym, pos, score FROM main.synonyms EXCEPT SELECT word, synonym, pos, "
                 "score FROM other.synonyms)" % b], capture_output=True, text=True, check=True)
            self.assertEqual(difference.stdout.strip(), "0")
        worse_first = scalar(self.db, "SELECT count(*) AS n FROM synonyms a JOIN synonyms b ON "
                             "a.word = b.word AND a.rowid < b.rowid AND a.score < b.score")
        self.assertEqual(worse_first, 0)
        columns = [r["name"] for r in sql(self.db, "PRAGMA table_info(synonyms)")]
        self.assertEqual(columns, ["word", "synonym", "pos", "score"])
        self.assertEqual([r["name"] for r in sql(self.db, "PRAGMA index_info(synonyms_word)")],
                         ["word", "score"])
        self.assertEqual(scalar(self.db, "PRAGMA integrity_check"), "ok")

    def test_side_table_agrees_for_every_length(self):
        longest = scalar(self.db, "SELECT max(length(word)) AS n FROM synonyms")
        for length in range(1, longest + 1):
            expected = scalar(self.db, "SELECT coalesce(max(rowid), 0) AS n FROM synonyms WHERE "
                              "length(word) <= %d" % length)
            stored = scalar(self.db, "SELECT last_rowid AS n FROM word_length_rows WHERE "
                            "max_length = %d" % length)
            self.assertEqual(stored, expected, length)
        self.assertEqual(scalar(self.db, "SELECT max(rowid) AS n FROM synonyms"),
                         scalar(self.db, "SELECT count(*) AS n FROM synonyms"))


class Determinism(unittest.TestCase):
    def test_two_runs_dump_the_same(self):
        def dump(path):
            out = subprocess.run(["sqlite3", "-readonly", path, ".dump"], capture_output=True,
                                 check=True).stdout
            return hashlib.sha256(out).hexdigest()

        with tempfile.TemporaryDirectory() as folder:
            mistakes = os.path.join(folder, "common-mistakes.sqlite")
            synonyms = os.path.join(folder, "synonyms-filtered.sqlite")
            subprocess.run([sys.executable, ARGS["make_mistakes"], ARGS["codespell"],
                            ARGS["words"], ARGS["phrases"], mistakes], check=True,
                           capture_output=True)
            subprocess.run([sys.executable, ARGS["make_synonyms"], ARGS["source"], synonyms],
                           check=True, capture_output=True)
            self.assertEqual(dump(mistakes),
                             dump(os.path.join(ARGS["bundle"], "common-mistakes.sqlite")))
            self.assertEqual(dump(synonyms),
                             dump(os.path.join(ARGS["bundle"], "synonyms-filtered.sqlite")))


if __name__ == "__main__":
    keys = ["bundle", "source", "make_mistakes", "codespell", "words", "phrases", "make_synonyms"]
    ARGS = dict(zip(keys, sys.argv[1:]))
    unittest.main(argv=[sys.argv[0]])
