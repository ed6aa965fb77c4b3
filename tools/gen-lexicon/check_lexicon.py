#!/usr/bin/python3
"""Checks the generated lexicons against taggers that never saw them.

    check_lexicon.py LEXICON_TAG LEXICON_FOLDER SAMPLES_FOLDER APERTIUM_DIR

The keyboard's tagger (through LEXICON_TAG) tags the sample texts, which were
written for this check and are no input of the generator. Outside taggers
tag the same texts in context:
  en: Lingua::EN::Tagger (Debian liblingua-en-tagger-perl); JJ, JJR, JJS are
      adjectives, RB, RBR, RBS adverbs, everything else other words;
  es: Apertium's own pipeline, apertium-destxt | lt-proc -w spa-eng.automorf.bin
      | apertium-tagger -g spa-eng.prob; <adj> is an adjective, <adv> and
      <preadv> adverbs. Apertium's multi-word units ("sin embargo") are left out
      of the comparison: the keyboard tags single words.
  de: no outside tagger exists in Debian; samples/de.tagged is tagged by hand,
      a word followed by "/A" is an adjective, by "/R" an adverb.
The two token sequences are aligned on their lower-cased words. The check
fails when too few tokens align, or when the share of aligned tokens that get
the same class is below the floor of the language. It prints each class's
precision and recall.
"""

import difflib
import re
import subprocess
import sys

CLASSES = ("Adjective", "Adverb", "OtherWord")
# Agreement floors: English and Spanish have real part-of-speech sources; the
# German lexicon is a suffix rule and a hand-written list.
FLOORS = {"en": 0.90, "es": 0.90, "de": 0.85}


def keyboard_tokens(driver, folder, language, text):
    out = subprocess.run([driver, folder, language], input=text.encode("utf-8"),
                         capture_output=True, check=True).stdout.decode("utf-8")
    units = text.encode("utf-16-le")
    tokens = []
    for line in out.splitlines():
        location, length, tag = line.split("\t")
        start, end = 2 * int(location), 2 * (int(location) + int(length))
        tokens.append((units[start:end].decode("utf-16-le"), tag))
    return tokens


def lingua_tokens(text):
    script = ("use Lingua::EN::Tagger; my $p = Lingua::EN::Tagger->new(stem => 0);"
              " local $/; my $t = <STDIN>; print $p->add_tags($t);")
    out = subprocess.run(["perl", "-CS", "-e", script], input=text.encode("utf-8"),
                         capture_output=True, check=True).stdout.decode("utf-8")
    tokens = []
    for tag, word in re.findall(r"<([a-z]+)>([^<]*)</\1>", out):
        if tag.startswith("jj"):
            cls = "Adjective"
        elif tag in ("rb", "rbr", "rbs"):
            cls = "Adverb"
        else:
            cls = "OtherWord"
        tokens.append((word, cls))
    return tokens


def apertium_tokens(text, apertium_dir):
    analyser = f"{apertium_dir}/spa-eng.automorf.bin"
    model = f"{apertium_dir}/spa-eng.prob"
    pipeline = (f"apertium-destxt | lt-proc -w '{analyser}' | apertium-tagger -g -p '{model}'")
    out = subprocess.run(["sh", "-c", pipeline], input=text.encode("utf-8"),
                         capture_output=True, check=True).stdout.decode("utf-8")
    tokens = []
    for surface, analysis in re.findall(r"\^([^/$]*)/([^$]*)\$", out):
        if " " in surface:
            tokens.append((None, None))  # a multi-word unit: aligns with nothing
            continue
        head = re.match(r"[^<]*<([^>]+)>", analysis)
        tag = head.group(1) if head else ""
        if tag == "adj":
            cls = "Adjective"
        elif tag in ("adv", "preadv"):
            cls = "Adverb"
        else:
            cls = "OtherWord"
        tokens.append((surface, cls))
    return tokens


def hand_tokens(tagged):
    tokens = []
    for word, mark in re.findall(r"([^\W\d_]+(?:-[^\W\d_]+)*)(/[AR])?", tagged):
        tokens.append((word, {"/A": "Adjective", "/R": "Adverb"}.get(mark, "OtherWord")))
    return tokens


def compare(language, ours, theirs):
    matcher = difflib.SequenceMatcher(
        None, [w.lower() for w, _ in ours], [w.lower() if w else "\0" for w, _ in theirs],
        autojunk=False)
    pairs = []
    for block in matcher.get_matching_blocks():
        for i in range(block.size):
            pairs.append((ours[block.a + i][1], theirs[block.b + i][1]))
    aligned = len(pairs) / max(len(ours), 1)
    agreement = sum(a == b for a, b in pairs) / max(len(pairs), 1)
    print(f"{language}: {len(ours)} tokens, {len(pairs)} aligned ({aligned:.1%}), "
          f"agreement {agreement:.1%}")
    for cls in CLASSES:
        tagged = sum(a == cls for a, _ in pairs)
        truth = sum(b == cls for _, b in pairs)
        both = sum(a == cls and b == cls for a, b in pairs)
        precision = both / tagged if tagged else float("nan")
        recall = both / truth if truth else float("nan")
        print(f"  {cls:<10} precision {precision:.1%} ({both}/{tagged}), "
              f"recall {recall:.1%} ({both}/{truth})")
    failures = []
    if aligned < 0.9:
        failures.append(f"{language}: only {aligned:.1%} of the tokens align with the oracle")
    if agreement < FLOORS[language]:
        failures.append(f"{language}: agreement {agreement:.1%} is below {FLOORS[language]:.0%}")
    for cls in ("Adjective", "Adverb"):
        if not any(a == cls and b == cls for a, b in pairs):
            failures.append(f"{language}: no {cls} agrees with the oracle")
    return failures


def main():
    driver, folder, samples, apertium_dir = sys.argv[1:5]
    failures = []
    with open(f"{samples}/en.txt", encoding="utf-8") as f:
        text = f.read()
    failures += compare("en", keyboard_tokens(driver, folder, "en", text), lingua_tokens(text))
    with open(f"{samples}/es.txt", encoding="utf-8") as f:
        text = f.read()
    failures += compare("es", keyboard_tokens(driver, folder, "es", text),
                        apertium_tokens(text, apertium_dir))
    with open(f"{samples}/de.tagged", encoding="utf-8") as f:
        tagged = f.read()
    text = re.sub(r"/[AR]\b", "", tagged)
    failures += compare("de", keyboard_tokens(driver, folder, "de", text), hand_tokens(tagged))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
