#!/usr/bin/env python3
"""Makes the audio fixtures of the speech tests.

Usage: make_speech_fixtures.py <output folder>

Speech comes from espeak-ng, MP3 from lame (an encoder that shares nothing
with the decoders under test) and every format change from sox, without
dither, so the same tools give the same bytes. The output folder holds:

  hello.mp3, long.mp3   CBR MP3 (64 kbit/s, 44.1 kHz mono); long is 60 s
  vbr.mp3               VBR MP3 of the same speech as long.mp3, first 20 s
  id3.mp3               hello.mp3's audio behind an ID3v2 tag
  pcm-*.wav             WAV: 8/16/24-bit integer and 32-bit float, mono and
                        stereo, 8 to 48 kHz
  phrase-*.wav          an English phrase with 1 s of silence before it and
                        2 s after: 16 kHz mono float and 16-bit, 48 kHz
                        stereo and 44.1 kHz mono (16-bit)
  phrase-16k-f32.raw    the 16 kHz float phrase as raw samples
  recognition-*.wav     five short commands spoken at 130 words a minute with
                        0.3 s of silence around them: 16 kHz mono 16-bit
                        (recognition-<words>.wav) and 48 kHz stereo 16-bit
                        (recognition-<words>-48k-stereo.wav)
  recognition.gram      a JSGF grammar of exactly these five commands
  recognition.json      each command's file name and words
  silence-16k.wav       3 s of silence, 16 kHz 16-bit
  hum-16k.wav           3 s of a 60 Hz hum at peak 0.3, 16 kHz 16-bit
  truncated.mp3         hello.mp3 cut in the middle of a frame
  not-audio.html        a captive portal's login page
  random.bin            seeded random bytes
  fixtures.json         for each audio file: kind, channels, sample rate,
                        bits and sample count as soxi reads them
  SHA256SUMS            the digest of every file above
"""

import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

HELLO = "hello"
# About four seconds of speech, repeated and cut to length for long.mp3.
PARAGRAPH = ("The quick brown fox jumps over the lazy dog. A keyboard that "
             "speaks reads each translation aloud, slowly and clearly, "
             "once for every sentence it is given.")
LONG_SECONDS = 60
VBR_SECONDS = 20

# name: (channels, rate, sox encoding options)
WAVS = {
    "pcm-u8-mono-8k.wav": (1, 8000, ["-b", "8", "-e", "unsigned-integer"]),
    "pcm-s16-mono-16k.wav": (1, 16000, ["-b", "16", "-e", "signed-integer"]),
    "pcm-s16-stereo-44k.wav": (2, 44100, ["-b", "16", "-e", "signed-integer"]),
    "pcm-s24-mono-48k.wav": (1, 48000, ["-b", "24", "-e", "signed-integer"]),
    "pcm-f32-stereo-22k.wav": (2, 22050, ["-b", "32", "-e", "floating-point"]),
}

PHRASE = "Please translate this sentence into German for me."
# name: (rate, sox channel and encoding options)
PHRASES = {
    "phrase-16k-f32.wav": (16000, ["-c", "1", "-b", "32", "-e", "floating-point"]),
    "phrase-16k-s16.wav": (16000, ["-c", "1", "-b", "16", "-e", "signed-integer"]),
    "phrase-48k-stereo.wav": (48000, ["-c", "2", "-b", "16", "-e", "signed-integer"]),
    "phrase-44k.wav": (44100, ["-c", "1", "-b", "16", "-e", "signed-integer"]),
}

# Commands a recognizer restricted to them tells apart; spoken slowly.
COMMANDS = ["hello world", "open the door", "what time is it", "good morning",
            "turn on the light"]
COMMAND_RATE = 130

LOGIN_PAGE = b"""<!DOCTYPE html>
<html><head><title>Sign in to the network</title></head>
<body><form method="post" action="/login">
<p>Please accept the terms of use to continue.</p>
<input type="submit" value="Accept"></form></body></html>
"""


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def soxi(path, option):
    return subprocess.run(["soxi", option, path], check=True, capture_output=True,
                          text=True).stdout.strip()


def speak(text, wav):
    run("espeak-ng", "-v", "en-us", "-w", wav, text)


# MPEG-1 at 44.1 kHz: the encoder's delay and padding (about 2,200 samples,
# which decoders count differently) stay near 50 ms.
def cbr(wav, mp3, *extra):
    run("lame", "--quiet", "-b", "64", "--resample", "44.1", "-m", "m", *extra, wav, mp3)


def make(out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    with tempfile.TemporaryDirectory() as scratch:
        hello_wav = os.path.join(scratch, "hello.wav")
        speak(HELLO, hello_wav)
        cbr(hello_wav, os.path.join(out, "hello.mp3"))

        paragraph_wav = os.path.join(scratch, "paragraph.wav")
        speak(PARAGRAPH, paragraph_wav)
        samples = int(soxi(paragraph_wav, "-s"))
        rate = int(soxi(paragraph_wav, "-r"))
        repeats = -(-LONG_SECONDS * rate // samples)
        long_wav = os.path.join(scratch, "long.wav")
        run("sox", "-D", *([paragraph_wav] * repeats), long_wav, "trim", "0",
            f"{LONG_SECONDS * rate}s")
        cbr(long_wav, os.path.join(out, "long.mp3"))

        vbr_wav = os.path.join(scratch, "vbr.wav")
        run("sox", "-D", long_wav, vbr_wav, "trim", "0", f"{VBR_SECONDS * rate}s")
        run("lame", "--quiet", "-V", "4", "--resample", "44.1", "-m", "m", vbr_wav,
            os.path.join(out, "vbr.mp3"))

        cbr(hello_wav, os.path.join(out, "id3.mp3"), "--id3v2-only", "--tt", "Hello",
            "--ta", "Speech fixtures", "--ty", "2026")

        for name, (channels, wav_rate, encoding) in WAVS.items():
            # "wavpcm": the plain format tags (PCM, IEEE float), never the
            # extensible one sox picks for 24-bit samples.
            run("sox", "-D", hello_wav, *encoding, "-c", str(channels), "-r", str(wav_rate),
                "-t", "wavpcm", os.path.join(out, name))

        phrase_wav = os.path.join(scratch, "phrase.wav")
        speak(PHRASE, phrase_wav)
        for name, (phrase_rate, encoding) in PHRASES.items():
            run("sox", "-D", phrase_wav, *encoding, "-r", str(phrase_rate), "-t", "wavpcm",
                os.path.join(out, name), "pad", "1", "2")
        run("sox", "-D", os.path.join(out, "phrase-16k-f32.wav"), "-t", "f32",
            os.path.join(out, "phrase-16k-f32.raw"))
        commands = {}
        for words in COMMANDS:
            slug = words.replace(" ", "-")
            spoken = os.path.join(scratch, slug + ".wav")
            run("espeak-ng", "-v", "en-us", "-s", str(COMMAND_RATE), "-w", spoken, words)
            name = f"recognition-{slug}.wav"
            run("sox", "-D", spoken, "-r", "16000", "-c", "1", "-b", "16", "-e",
                "signed-integer", "-t", "wavpcm", os.path.join(out, name), "pad", "0.3", "0.3")
            run("sox", "-D", spoken, "-r", "48000", "-c", "2", "-b", "16", "-e",
                "signed-integer", "-t", "wavpcm",
                os.path.join(out, f"recognition-{slug}-48k-stereo.wav"), "pad", "0.3", "0.3")
            commands[name] = words
        with open(os.path.join(out, "recognition.gram"), "w") as f:
            f.write("#JSGF V1.0;\n\ngrammar commands;\n\npublic <command> = " +
                    " | ".join(COMMANDS) + ";\n")
        with open(os.path.join(out, "recognition.json"), "w") as f:
            json.dump(commands, f, indent=2, sort_keys=True)
            f.write("\n")
        for name, synth in (("silence-16k.wav", ["trim", "0", "3"]),
                            ("hum-16k.wav", ["synth", "3", "sine", "60", "vol", "0.3"])):
            run("sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
                "-t", "wavpcm", os.path.join(out, name), *synth)

    with open(os.path.join(out, "hello.mp3"), "rb") as f:
        hello = f.read()
    # Cut about half way, in the middle of a frame (MPEG-1 layer III at
    # 64 kbit/s and 44.1 kHz: 144 * 64000 / 44100, 208 or 209 bytes).
    frame = 144 * 64000 // 44100
    with open(os.path.join(out, "truncated.mp3"), "wb") as f:
        f.write(hello[:len(hello) // 2 // frame * frame + frame // 2])
    with open(os.path.join(out, "not-audio.html"), "wb") as f:
        f.write(LOGIN_PAGE)
    generator = random.Random(20261218)
    with open(os.path.join(out, "random.bin"), "wb") as f:
        f.write(bytes(generator.getrandbits(8) for _ in range(4096)))

    described = {}
    for name in sorted(os.listdir(out)):
        if not (name.endswith(".mp3") or name.endswith(".wav")) or name == "truncated.mp3":
            continue
        path = os.path.join(out, name)
        described[name] = {
            "kind": "mp3" if name.endswith(".mp3") else "wav",
            "channels": int(soxi(path, "-c")),
            "sampleRate": int(soxi(path, "-r")),
            "bits": int(soxi(path, "-b") or 0),
            "samples": int(soxi(path, "-s")),
            "encoding": soxi(path, "-e"),
        }
    with open(os.path.join(out, "fixtures.json"), "w") as f:
        json.dump(described, f, indent=2, sort_keys=True)
        f.write("\n")

    sums = []
    for name in sorted(os.listdir(out)):
        with open(os.path.join(out, name), "rb") as f:
            sums.append(f"{hashlib.sha256(f.read()).hexdigest()}  {name}\n")
    with open(os.path.join(out, "SHA256SUMS"), "w") as f:
        f.writelines(sums)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make(sys.argv[1])
