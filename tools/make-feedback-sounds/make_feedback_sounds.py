#!/usr/bin/env python3
"""Makes the speech recorder's three feedback cues.

Usage: make_feedback_sounds.py <wav folder> <C++ source>

Each cue is 0.5 s of 16-bit stereo PCM at 44100 Hz with short fades, as a
RIFF/WAVE file of 88,244 bytes (a 44-byte header and one data chunk):

  start.wav    a rising chirp, 660 to 1320 Hz
  stop.wav     a falling chirp, 1320 to 660 Hz
  cancel.wav   a double beep at 440 Hz

The C++ source holds their standard base64 texts (117,660 characters each)
as speechkit::feedbacksounds::start, stop and cancel. The same inputs give
the same bytes.
"""

import base64
import io
import math
import os
import struct
import sys
import wave

RATE = 44100
FRAMES = RATE // 2
FADE = int(0.01 * RATE)
PEAK = 0.45


def envelope(i, start, end):
    """1 inside [start, end), with linear fades at both edges; 0 outside."""
    if i < start or i >= end:
        return 0.0
    return min(1.0, (i - start) / FADE, (end - 1 - i) / FADE)


def chirp(f0, f1):
    phase, out = 0.0, []
    for i in range(FRAMES):
        frequency = f0 + (f1 - f0) * i / FRAMES
        phase += 2 * math.pi * frequency / RATE
        out.append(math.sin(phase) * envelope(i, 0, FRAMES))
    return out


def double_beep(frequency):
    beep = int(0.18 * RATE)
    gap = int(0.08 * RATE)
    second = beep + gap
    return [math.sin(2 * math.pi * frequency * i / RATE) *
            (envelope(i, 0, beep) + envelope(i, second, second + beep)) for i in range(FRAMES)]


def wav_bytes(samples):
    frames = bytearray()
    for value in samples:
        level = int(round(value * PEAK * 32767))
        frames += struct.pack("<hh", level, level)
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))
    data = out.getvalue()
    assert len(data) == 88244, len(data)
    return data


def main(folder, source):
    sounds = {"start": chirp(660, 1320), "stop": chirp(1320, 660), "cancel": double_beep(440)}
    os.makedirs(folder, exist_ok=True)
    lines = ["// Made by tools/make-feedback-sounds at build time; not edited by hand.",
             "#include <string_view>", "", "namespace speechkit::feedbacksounds {", ""]
    for name, samples in sounds.items():
        data = wav_bytes(samples)
        with open(os.path.join(folder, name + ".wav"), "wb") as f:
            f.write(data)
        text = base64.b64encode(data).decode("ascii")
        assert len(text) == 117660
        lines.append(f"extern const std::string_view {name};")
        lines.append(f"const std::string_view {name} =")
        for at in range(0, len(text), 120):
            lines.append(f'    "{text[at:at + 120]}"')
        lines[-1] += ";"
        lines.append("")
    lines.append("}  // namespace speechkit::feedbacksounds")
    os.makedirs(os.path.dirname(source), exist_ok=True)
    with open(source, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
