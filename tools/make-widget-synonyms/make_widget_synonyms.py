#!/usr/bin/python3
"""Writes the widget's own "synonyms-filtered.sqlite" from the keyboard's.

    make_widget_synonyms.py KEYBOARD_SYNONYMS_FILTERED OUT

The copy keeps the table, its column order, its index and its row order
(length of word, word, score descending, synonym) with rowids dense from 1,
and adds `word_length_rows(max_length, last_rowid)`: the last rowid of the
rows whose headword has at most `max_length` characters. The widget then
draws a random word by reading one rowid below that bound, instead of
sorting the table. The build fails when the source breaks the order the
side table relies on.
"""

import os
import shutil
import sqlite3
import sys


def check_order(db):
    previous = None
    expected_rowid = 1
    for rowid, word, synonym, score in db.execute(
            "SELECT rowid, word, synonym, score FROM synonyms ORDER BY rowid"):
        if rowid != expected_rowid:
            sys.exit("make-widget-synonyms: rowid %d where %d was due" % (rowid, expected_rowid))
        key = (len(word), word, -score, synonym)
        if previous is not None and key < previous:
            sys.exit("make-widget-synonyms: row %d is out of order" % rowid)
        previous = key
        expected_rowid += 1


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, out = sys.argv[1:]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    temporary = out + ".tmp"
    shutil.copyfile(source, temporary)
    db = sqlite3.connect(temporary)
    db.execute("PRAGMA journal_mode = OFF")
    check_order(db)
    db.execute("CREATE TABLE word_length_rows (max_length INTEGER PRIMARY KEY, "
               "last_rowid INTEGER NOT NULL)")
    longest = db.execute("SELECT max(length(word)) FROM synonyms").fetchone()[0] or 0
    for length in range(1, longest + 1):
        db.execute("INSERT INTO word_length_rows SELECT ?, coalesce(max(rowid), 0) FROM synonyms "
                   "WHERE length(word) <= ?", (length, length))
    db.commit()
    db.execute("VACUUM")
    check_order(db)  # a VACUUM may renumber rows of a table without an integer key
    db.close()
    os.replace(temporary, out)
    print("make-widget-synonyms: %d word lengths" % longest)


if __name__ == "__main__":
    main()
