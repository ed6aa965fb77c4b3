#!/usr/bin/env python3
"""Checks the speech fixtures with readers the generator does not use.

Usage: check_speech_fixtures.py <generator> <fixtures folder>

Making them again gives the same bytes; Python's wave module reads the
integer WAVs with the declared format; lame decodes every complete MP3 to
about as many samples as soxi counted; the non-audio files are what they say.
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import wave


def main(generator, fixtures):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        again = os.path.join(scratch, "again")
        subprocess.run([sys.executable, generator, again], check=True)
        with open(os.path.join(again, "SHA256SUMS")) as f:
            for line in f:
                digest, name = line.split()
                with open(os.path.join(fixtures, name), "rb") as fixture:
                    if hashlib.sha256(fixture.read()).hexdigest() != digest:
                        failures.append(f"{name}: a second run made other bytes")

        with open(os.path.join(fixtures, "fixtures.json")) as f:
            described = json.load(f)
        for name, entry in sorted(described.items()):
            path = os.path.join(fixtures, name)
            if entry["kind"] == "wav" and entry["encoding"] != "Floating Point PCM":
                with wave.open(path) as w:
                    seen = (w.getnchannels(), w.getframerate(), w.getsampwidth() * 8, w.getnframes())
                expected = (entry["channels"], entry["sampleRate"], entry["bits"], entry["samples"])
                if seen != expected:
                    failures.append(f"{name}: wave reads {seen}, declared {expected}")
            elif entry["kind"] == "mp3":
                decoded = os.path.join(scratch, name + ".wav")
                subprocess.run(["lame", "--quiet", "--decode", path, decoded], check=True)
                with wave.open(decoded) as w:
                    frames = w.getnframes()
                    rate = w.getframerate()
                # The encoder's delay and padding: a few frames of 1,152 samples.
                if rate != entry["sampleRate"] or abs(frames - entry["samples"]) > 4 * 1152:
                    failures.append(f"{name}: lame decodes {frames} at {rate} Hz, "
                                    f"soxi counted {entry['samples']} at {entry['sampleRate']}")

    seconds = described["long.mp3"]["samples"] / described["long.mp3"]["sampleRate"]
    if not 59 <= seconds <= 61:
        failures.append(f"long.mp3 lasts {seconds:.1f} s")
    with open(os.path.join(fixtures, "hello.mp3"), "rb") as f:
        hello = f.read()
    with open(os.path.join(fixtures, "truncated.mp3"), "rb") as f:
        truncated = f.read()
    if not (hello.startswith(truncated) and len(truncated) < len(hello)):
        failures.append("truncated.mp3 is not a prefix of hello.mp3")
    with open(os.path.join(fixtures, "id3.mp3"), "rb") as f:
        if not f.read(3) == b"ID3":
            failures.append("id3.mp3 has no ID3v2 tag")
    with open(os.path.join(fixtures, "not-audio.html"), "rb") as f:
        if not f.read().lstrip().lower().startswith(b"<!doctype html"):
            failures.append("not-audio.html is not HTML")

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
