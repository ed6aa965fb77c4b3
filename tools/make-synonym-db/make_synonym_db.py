#!/usr/bin/python3
"""Writes the keyboard's offline synonym databases from Debian's thesauri.

    make_synonym_db.py --wordnet DIR --mythes-de FILE --mythes-es FILE
                       --profanity FILE --out BUNDLE_DIR
                       [--notice-en FILE] [--notice-de FILE] [--notice-es FILE]

Outputs (SQLite, one table `synonyms(word, synonym, pos, score)`, no NULLs,
index `synonyms_word` on (word, score DESC)):
  BUNDLE_DIR/synonyms.sqlite            English, every pair
  BUNDLE_DIR/synonyms-filtered.sqlite   English, the widget's variant
  BUNDLE_DIR/de/synonyms.sqlite         German
  BUNDLE_DIR/es/synonyms.sqlite         Spanish
and each source's licence beside its database as synonyms-NOTICE.txt.

English (WordNet 3.0, package wordnet-base): every two different lemmas of one
synset make a row. The headword is the lemma lower-cased (full Unicode
lower-casing); the synonym keeps its case. "_" becomes a space and the
adjective markers "(a)", "(p)" and "(ip)" go. `pos` is "noun", "verb", "adj"
(head and satellite adjectives) or "adv". `score` is 1 plus the tagged count
of the synonym's sense in that synset (cntlist.rev). A pair that several
synsets give is one row with the best score and that synset's `pos`, so no
list of synonyms repeats a word.

German (OpenThesaurus, package mythes-de) and Spanish (package mythes-es):
every meaning line of a headword pairs the headword with each listed term.
Annotations in parentheses ("(ugs.)", "(fig.)") are removed; terms holding
"..." are dropped (headwords too), and so is a term equal to the headword
once lower-cased.
The files carry no part of speech or counts: `pos` is "any" and `score` is
the number of the headword's meanings that list the term, so a synonym that
several meanings share comes first.

The filtered English variant keeps, on both sides, single words of letters,
apostrophe and hyphen of at most 16 characters that are not on the English
profanity list.

Rows are inserted ordered by (length of word, word, score descending,
synonym), with a fixed page size and a final VACUUM: two runs over the same
inputs write the same bytes, lookups by word need no sort, and rows of equal
score come back in a stable order.
"""

import argparse
import os
import re
import shutil
import sqlite3
import sys

PAGE_SIZE = 4096

WORDNET_POS = {"n": "noun", "v": "verb", "a": "adj", "s": "adj", "r": "adv"}
# The digit that a sense key uses for each synset type.
SENSE_KEY_TYPE = {"n": 1, "v": 2, "a": 3, "r": 4, "s": 5}
ADJECTIVE_MARKER = re.compile(r"\((?:a|p|ip)\)$")
PARENTHESES = re.compile(r"\([^()]*\)")
SPACES = re.compile(r"\s+")
FILTERED_WORD = re.compile(r"^(?:[^\W\d_]|['-])+$")


def wordnet_lemma(raw):
    """The lemma of a data-file word as shown to people, and the bare lemma
    that sense keys use (lower case, underscores kept)."""
    bare = ADJECTIVE_MARKER.sub("", raw)
    return bare.replace("_", " "), bare.lower()


def read_tag_counts(path):
    counts = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.split()
            if len(fields) == 3:
                counts[fields[0]] = int(fields[2])
    return counts


def read_wordnet_synsets(folder):
    """Every synset of the four data files in file order: its type letter
    and its words as (shown lemma, sense-key lemma, lex id), plus the head
    synset of each adjective satellite."""
    synsets = []
    heads = {}
    for part in ("noun", "verb", "adj", "adv"):
        with open(os.path.join(folder, "data." + part), encoding="utf-8") as lines:
            for line in lines:
                if line.startswith("  "):  # the licence header
                    continue
                fields = line.split()
                offset, lex_file, kind = fields[0], fields[1], fields[2]
                count = int(fields[3], 16)
                words = []
                for i in range(count):
                    shown, bare = wordnet_lemma(fields[4 + 2 * i])
                    words.append((shown, bare, int(fields[5 + 2 * i], 16)))
                position = 4 + 2 * count
                pointers = int(fields[position])
                head = None
                for p in range(pointers):
                    symbol = fields[position + 1 + 4 * p]
                    if kind == "s" and symbol == "&":
                        head = fields[position + 2 + 4 * p]
                        break
                synsets.append((part, offset, kind, int(lex_file), words, head))
                if part == "adj":
                    heads[offset] = words
    return synsets, heads


def english_pairs(folder):
    counts = read_tag_counts(os.path.join(folder, "cntlist.rev"))
    synsets, adjective_heads = read_wordnet_synsets(folder)
    best = {}
    for _, _, kind, lex_file, words, head in synsets:
        head_word, head_id = "", ""
        if kind == "s" and head in adjective_heads:
            head_words = adjective_heads[head]
            head_word, head_id = head_words[0][1], "%02d" % head_words[0][2]
        scores = []
        for shown, bare, lex_id in words:
            key = "%s%%%d:%02d:%02d:%s:%s" % (bare, SENSE_KEY_TYPE[kind], lex_file, lex_id,
                                              head_word, head_id)
            scores.append(1.0 + counts.get(key, 0))
        pos = WORDNET_POS[kind]
        for i, (headword_shown, _, _) in enumerate(words):
            headword = headword_shown.lower()
            for j, (synonym, _, _) in enumerate(words):
                if i == j or synonym.lower() == headword:
                    continue
                pair = (headword, synonym)
                if pair not in best or scores[j] > best[pair][1]:
                    best[pair] = (pos, scores[j])
    return best


def mythes_pairs(path):
    """(headword, term) → ("any", number of meanings listing the term)."""
    with open(path, "rb") as data:
        encoding = data.readline().decode("ascii").strip()
        text = data.read().decode(encoding)
    lines = text.split("\n")
    best = {}
    i = 0
    while i < len(lines):
        header = lines[i]
        i += 1
        if "|" not in header:
            continue
        headword_raw, _, meaning_count = header.rpartition("|")
        try:
            meanings = int(meaning_count)
        except ValueError:
            continue
        headword = headword_raw.lower()
        if "..." in headword:  # a phrase pattern, not a word
            i += meanings
            continue
        for line in lines[i:i + meanings]:
            terms = set()
            for term in line.split("|")[1:]:
                if "..." in term:
                    continue
                previous = None
                while previous != term:
                    previous, term = term, PARENTHESES.sub("", term)
                term = SPACES.sub(" ", term).strip()
                if term and "(" not in term and ")" not in term and term.lower() != headword:
                    terms.add(term)
            for term in terms:
                pos, score = best.get((headword, term), ("any", 0.0))
                best[(headword, term)] = (pos, score + 1.0)
        i += meanings
    return best


def filtered(pairs, profanity):
    def allowed(text):
        return (len(text) <= 16 and FILTERED_WORD.match(text) is not None
                and text.lower() not in profanity)

    return {pair: value for pair, value in pairs.items() if allowed(pair[0]) and allowed(pair[1])}


def write_database(path, pairs):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".tmp"
    if os.path.exists(temporary):
        os.remove(temporary)
    rows = sorted(((word, synonym, pos, score) for (word, synonym), (pos, score) in pairs.items()),
                  key=lambda row: (len(row[0]), row[0], -row[3], row[1]))
    connection = sqlite3.connect(temporary)
    connection.execute("PRAGMA page_size = %d" % PAGE_SIZE)
    connection.execute("PRAGMA journal_mode = OFF")
    connection.execute("CREATE TABLE synonyms (word TEXT NOT NULL, synonym TEXT NOT NULL, "
                       "pos TEXT NOT NULL, score REAL NOT NULL)")
    connection.executemany("INSERT INTO synonyms VALUES (?, ?, ?, ?)", rows)
    connection.execute("CREATE INDEX synonyms_word ON synonyms (word, score DESC)")
    connection.commit()
    connection.execute("VACUUM")
    connection.close()
    os.replace(temporary, path)
    return len(rows)


def copy_notice(source, folder):
    if source:
        shutil.copyfile(source, os.path.join(folder, "synonyms-NOTICE.txt"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wordnet", required=True)
    parser.add_argument("--mythes-de", required=True)
    parser.add_argument("--mythes-es", required=True)
    parser.add_argument("--profanity", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--notice-en")
    parser.add_argument("--notice-de")
    parser.add_argument("--notice-es")
    arguments = parser.parse_args()

    with open(arguments.profanity, encoding="utf-8") as lines:
        profanity = {line.strip().lower() for line in lines if line.strip()}

    english = english_pairs(arguments.wordnet)
    out = arguments.out
    written = {
        "synonyms": write_database(os.path.join(out, "synonyms.sqlite"), english),
        "synonyms-filtered": write_database(os.path.join(out, "synonyms-filtered.sqlite"),
                                            filtered(english, profanity)),
        "de/synonyms": write_database(os.path.join(out, "de", "synonyms.sqlite"),
                                      mythes_pairs(arguments.mythes_de)),
        "es/synonyms": write_database(os.path.join(out, "es", "synonyms.sqlite"),
                                      mythes_pairs(arguments.mythes_es)),
    }
    copy_notice(arguments.notice_en, out)
    copy_notice(arguments.notice_de, os.path.join(out, "de"))
    copy_notice(arguments.notice_es, os.path.join(out, "es"))
    for name, rows in written.items():
        print("make-synonym-db: %s: %d rows" % (name, rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
