#!/usr/bin/python3
"""Writes the lexicons of the keyboard's lexical tagger from Debian data.

    gen_lexicon.py --wordnet DIR --american FILE
                   --spanish FILE --lt-proc PROGRAM --spanish-analyser FILE
                   --german FILE --german-words FILE
                   --out FOLDER

Outputs FOLDER/en.tsv, FOLDER/es.tsv and FOLDER/de.tsv: one line per word,
"word<TAB>Adjective" or "word<TAB>Adverb", words in lower case, sorted by
code point, so two runs over the same inputs write the same bytes. A word the
lexicon does not list is "OtherWord" to the tagger.

English (WordNet 3.0, package wordnet-base). Every single-word lemma of
index.noun, index.verb, index.adj and index.adv (hyphens allowed, no "_")
gets the tagged-sense count of each part of speech it has. The lemma is an
adjective or an adverb when that part of speech has the highest count; a tie
with a noun or a verb leaves it out, and a tie between adjective and adverb
makes it an adverb ("still", "even", "very" are adverbs far more often in
running text). Then:
  - the inflected forms of adj.exc are adjectives and those of adv.exc
    adverbs ("better good", "best well"), unless the form is already an
    adjective or adverb lemma; a form in both files is an adjective;
  - the regular comparative and superlative of every adjective of one
    syllable, or of two ending in "y" (big -> bigger, biggest; happy ->
    happier, happiest; nice -> nicer, nicest), where the American word list
    (package wamerican) spells that form, and the form is no lemma of its own.

Spanish (package wspanish, analysed by Apertium's Spanish morphology,
lt-proc from lttoolbox with spa-eng.automorf.bin of apertium-eng-spa). Every
lower-case form of the word list, and the regular plural of each (+s after a
vowel, +es after a consonant, z -> ces; the list holds singulars only), goes
through the analyser. A form is kept only when every analysis is <adj>,
<adv> or <preadv>; a form with any other analysis ("bueno" is also an
interjection, "casa" a noun) and an unknown form are left out.
Mixed analyses: a form analysed both as an adjective and as an adverb
("solo" without its noun reading, "demasiado") is an adverb when its first
analysis is one, and an adjective otherwise; Apertium lists the reading of
the form's own lemma first.

German: no Debian package tags German parts of speech. The lower-case
entries of the word list (package wngerman) that end in -lich, -ig, -isch,
-bar, -sam, -haft, -los or -voll, optionally followed by one of the endings
-e, -er, -es, -en, -em, are adjectives, with two guards against the verbs
and nouns the pattern also matches: at least two letters come before the
suffix, and an inflected form counts only when its uninflected form is itself
such an entry (so "bestätigen" and "mischen" stay out). The hand-written
list (resources/lexicon/de-words.txt, "word<TAB>Adjective|Adverb") is added
over it; its adjectives also get the five endings. Quality is lower than for
the other two languages: adjectives without these suffixes are known only
through the hand-written list.
"""

import argparse
import os
import re
import subprocess
import sys

ADJECTIVE = "Adjective"
ADVERB = "Adverb"

WORDNET_FILES = {"noun": "index.noun", "verb": "index.verb", "adj": "index.adj", "adv": "index.adv"}
WORDNET_LEMMA = re.compile(r"^[a-z]+(?:-[a-z]+)*$")
VOWELS = "aeiou"


SENSE_TYPE_POS = {"1": "noun", "2": "verb", "3": "adj", "4": "adv", "5": "adj"}

# Prepositions, conjunctions, determiners and particles. WordNet has no such
# classes: it lists many of them only by rare adverb or adjective senses
# ("about", "on", "every"), which would underline them in every sentence.
ENGLISH_FUNCTION_WORDS = frozenset("""
    a about above across after against ahead along alongside amid among an and
    another anti around as at before behind below beneath beside besides
    between beyond both but by despite down during each either else every
    except for from if in inside into less like minus near neither next no nor
    of off on onto opposite or out outside over past per plus round since so
    some than that the then these this those though through throughout till to
    toward towards under underneath unlike until up upon versus via whether
    while with within without yet one any all other
""".split())

# WordNet's own rules for finding a verb's base form (morphy).
VERB_SUFFIXES = (("s", ""), ("ies", "y"), ("es", "e"), ("es", ""), ("ed", "e"), ("ed", ""),
                 ("ing", "e"), ("ing", ""))


def read_wordnet(folder):
    """lemma -> {part of speech: summed tag count of its senses}"""
    counts = {}
    for pos, name in WORDNET_FILES.items():
        with open(os.path.join(folder, name), encoding="utf-8") as index:
            for line in index:
                lemma = line.split(" ", 1)[0]
                if not line.startswith(" ") and WORDNET_LEMMA.match(lemma):
                    counts.setdefault(lemma, {})[pos] = 0
    with open(os.path.join(folder, "cntlist.rev"), encoding="utf-8") as tagged:
        for line in tagged:
            key, _, count = line.split()
            lemma, _, rest = key.partition("%")
            pos = SENSE_TYPE_POS.get(rest[:1])
            if lemma in counts and pos in counts[lemma]:
                counts[lemma][pos] += int(count)
    return counts


def verb_bases(form, verbs, verb_exceptions):
    """The verb lemmas that `form` can be an inflection of."""
    bases = set(verb_exceptions.get(form, ()))
    for suffix, ending in VERB_SUFFIXES:
        if form.endswith(suffix) and len(form) > len(suffix) + 1:
            stem = form[: -len(suffix)]
            bases.add(stem + ending)
            if len(stem) > 2 and stem[-1] == stem[-2] and suffix in ("ed", "ing"):
                bases.add(stem[:-1])  # stopped -> stop
    return {base for base in bases if base in verbs and base != form}


def classify_lemma(counts):
    best_other = max((counts[p] for p in ("noun", "verb") if p in counts), default=None)
    adj = counts.get("adj")
    adv = counts.get("adv")
    best_modifier = max((c for c in (adj, adv) if c is not None), default=None)
    if best_modifier is None:
        return None
    if best_other is not None and best_other >= best_modifier:
        return None
    return ADVERB if adv == best_modifier else ADJECTIVE


def syllables(word):
    groups = re.findall(r"[aeiouy]+", word)
    count = len(groups)
    if word.endswith("e") and count > 1 and not word.endswith(("le", "ee")):
        count -= 1  # a silent final e
    return count


def regular_comparisons(adjective):
    """The regular -er and -est forms of a short adjective."""
    if not adjective.isalpha():
        return []
    count = syllables(adjective)
    if adjective.endswith("y") and len(adjective) > 2 and adjective[-2] not in VOWELS:
        if count > 2:
            return []
        stem = adjective[:-1] + "i"
        return [stem + "er", stem + "est"]
    if count != 1:
        return []
    if adjective.endswith("e"):
        return [adjective + "r", adjective + "st"]
    if (len(adjective) >= 3 and adjective[-1] not in VOWELS + "wxy" and adjective[-2] in VOWELS
            and adjective[-3] not in VOWELS):
        stem = adjective + adjective[-1]  # big -> bigger
        return [stem + "er", stem + "est"]
    return [adjective + "er", adjective + "est"]


def read_exceptions(path):
    pairs = []
    with open(path, encoding="utf-8") as exceptions:
        for line in exceptions:
            fields = line.split()
            if len(fields) >= 2 and WORDNET_LEMMA.match(fields[0]):
                pairs.extend((fields[0], base) for base in fields[1:])
    return pairs


def english(wordnet, american):
    counts = read_wordnet(wordnet)
    verbs = {lemma: c["verb"] for lemma, c in counts.items() if "verb" in c}
    verb_exceptions = {}
    for form, base in read_exceptions(os.path.join(wordnet, "verb.exc")):
        verb_exceptions.setdefault(form, []).append(base)
    lexicon = {}
    for lemma in sorted(counts):
        if lemma in ENGLISH_FUNCTION_WORDS:
            continue
        lemma_counts = dict(counts[lemma])
        # A participle ("wanted", "said") competes with its verb.
        for base in verb_bases(lemma, verbs, verb_exceptions):
            lemma_counts["verb"] = max(lemma_counts.get("verb", 0), verbs[base])
        cls = classify_lemma(lemma_counts)
        if cls:
            lexicon[lemma] = cls
    lemmas = dict(lexicon)
    # adv.exc first so that adj.exc wins a form that both files list.
    for name, cls in (("adv.exc", ADVERB), ("adj.exc", ADJECTIVE)):
        for form, base in read_exceptions(os.path.join(wordnet, name)):
            if form != base and base in lemmas and form not in counts:
                lexicon[form] = cls
    with open(american, encoding="utf-8") as words:
        spelled = {line.strip() for line in words}
    for lemma, cls in lemmas.items():
        if cls != ADJECTIVE:
            continue
        for form in regular_comparisons(lemma):
            if form in spelled and form not in counts and form not in lexicon:
                lexicon[form] = ADJECTIVE
    return lexicon


def spanish_plural(form):
    if form.endswith("z"):
        return form[:-1] + "ces"
    if form[-1] in "aeiouáéó":
        return form + "s"
    if form[-1] in "sx":
        return None
    return form + "es"


ANALYSIS = re.compile(r"\^([^/$]*)/([^$]*)\$")
TAGS = re.compile(r"<([^>]+)>")


def classify_spanish(analyses):
    """The class of a form from its lt-proc analyses, or None."""
    if not analyses or analyses[0].startswith("*"):
        return None
    kinds = []
    for analysis in analyses:
        tags = TAGS.findall(analysis)
        if not tags:
            return None
        head = tags[0]
        if head == "adj":
            kinds.append(ADJECTIVE)
        elif head in ("adv", "preadv"):
            kinds.append(ADVERB)
        else:
            return None
    return kinds[0]


def spanish(word_list, lt_proc, analyser):
    with open(word_list, encoding="utf-8") as words:
        forms = [w.strip() for w in words if w.strip() and w.strip() == w.strip().lower()]
    candidates = set(forms)
    for form in forms:
        plural = spanish_plural(form)
        if plural:
            candidates.add(plural)
    ordered = sorted(candidates)
    # One form per line; lt-proc answers one ^form/analysis/...$ unit per line.
    result = subprocess.run([lt_proc, analyser], input="\n".join(ordered) + "\n",
                            capture_output=True, text=True, check=True)
    lexicon = {}
    for match in ANALYSIS.finditer(result.stdout):
        form, analyses = match.group(1), match.group(2).split("/")
        cls = classify_spanish(analyses)
        if cls and form in candidates:
            lexicon[form] = cls
    return lexicon


GERMAN_SUFFIX = re.compile(r"^([a-zäöüß]{2,}(?:lich|ig|isch|bar|sam|haft|los|voll))(e|er|es|en|em)?$")
GERMAN_ENDINGS = ("e", "er", "es", "en", "em")


def read_german_words(path):
    lexicon = {}
    with open(path, encoding="utf-8") as words:
        for number, line in enumerate(words, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 2 or fields[1] not in (ADJECTIVE, ADVERB) or fields[0] != fields[0].lower():
                sys.exit(f"{path}:{number}: expected 'word<TAB>Adjective|Adverb' in lower case")
            lexicon[fields[0]] = fields[1]
    return lexicon


def german(word_list, hand_written):
    with open(word_list, encoding="utf-8") as words:
        entries = {w.strip() for w in words}
    lexicon = {}
    for entry in entries:
        match = GERMAN_SUFFIX.match(entry)
        if not match:
            continue
        if match.group(2) and match.group(1) not in entries:
            continue
        lexicon[entry] = ADJECTIVE
    for word, cls in read_german_words(hand_written).items():
        lexicon[word] = cls
        if cls == ADJECTIVE:
            stem = word[:-1] if word.endswith("e") else word  # leise -> leiser
            for ending in GERMAN_ENDINGS:
                lexicon.setdefault(stem + ending, ADJECTIVE)
    return lexicon


def write(lexicon, path):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as out:
        for word in sorted(lexicon):
            out.write(f"{word}\t{lexicon[word]}\n")
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wordnet", required=True)
    parser.add_argument("--american", required=True)
    parser.add_argument("--spanish", required=True)
    parser.add_argument("--lt-proc", required=True)
    parser.add_argument("--spanish-analyser", required=True)
    parser.add_argument("--german", required=True)
    parser.add_argument("--german-words", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    write(english(args.wordnet, args.american), os.path.join(args.out, "en.tsv"))
    write(spanish(args.spanish, args.lt_proc, args.spanish_analyser), os.path.join(args.out, "es.tsv"))
    write(german(args.german, args.german_words), os.path.join(args.out, "de.tsv"))


if __name__ == "__main__":
    main()
