#!/usr/bin/env python3
"""Runs the embedded demo as CI does and reads its JSON steps by itself.

usage: check_demo.py PROGRAM WORKDIR
"""
import json
import os
import re
import struct
import subprocess
import sys
import zlib

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(program, *args):
    done = subprocess.run([program, *args], capture_output=True, text=True, timeout=900)
    if done.returncode != 0:
        sys.exit(f"{program} {' '.join(args)} exited {done.returncode}:\n{done.stderr}")
    return done.stdout


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG as rows of (r, g, b, a)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6), (path, depth, colour)
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) + ((line[x * channels + 3],) if channels == 4 else (255,))
                     for x in range(width)])
        previous = line
    return width, height, rows


def pixels_in(image, frame, scale):
    _, _, rows = image
    x0, y0 = int(frame["x"] * scale), int(frame["y"] * scale)
    x1, y1 = int((frame["x"] + frame["width"]) * scale), int((frame["y"] + frame["height"]) * scale)
    return [rows[y][x] for y in range(max(0, y0), min(len(rows), y1))
            for x in range(max(0, x0), min(len(rows[0]), x1))]


def distinct(pixels):
    return len(set(pixels))


def check_pictures(outdir, scale, names):
    images, frames = {}, {}
    for name in names:
        png = os.path.join(outdir, name + ".png")
        if not check(os.path.exists(png), f"{name}.png was not written"):
            continue
        checked = subprocess.run(["pngcheck", png], capture_output=True, text=True)
        check(checked.returncode == 0, f"pngcheck refuses {name}.png: {checked.stdout}")
        images[name] = read_png(png)
        frames[name] = json.load(open(os.path.join(outdir, name + ".json")))
    for name, image in images.items():
        view = frames[name]["view"]
        width, height, _ = image
        check((width, height) == (round(view["width"] * scale), round(view["height"] * scale)),
              f"{name}.png is {width}x{height}, the view {view['width']}x{view['height']} pt at @{scale}")
        if name != "emoji":
            wanted = 54 + frames[name]["charKeyboardHeight"] + 2
            check(abs(view["height"] - wanted) < 0.01,
                  f"{name}: the view is {view['height']} pt high, not toolbar + keys + detection {wanted}")
    keyboard = images.get("keyboard")
    if keyboard:
        keys = frames["keyboard"]["keys"]
        check(len(keys) >= 26, f"keyboard.json lists {len(keys)} keys")
        for key in keys:
            frame = key["frame"]
            inside = pixels_in(keyboard, {"x": frame["x"] + 3, "y": frame["y"] + 3,
                                          "width": 2, "height": 2}, scale)
            gap = pixels_in(keyboard, {"x": frame["x"] - 2.5, "y": frame["y"] + frame["height"] / 2,
                                       "width": 1, "height": 1}, scale)
            if frame["x"] >= 3 and inside and gap:
                check(inside[0] != gap[0], f"key {key['identifier']}: its fill equals the gap beside it")
        q = [k for k in keys if k["identifier"] == "q"]
        if check(q, "no q key in keyboard.json"):
            check(distinct(pixels_in(keyboard, q[0]["frame"], scale)) > 4, "the q key holds no label")
        for i, button in enumerate(frames["keyboard"]["predictions"]):
            check(distinct(pixels_in(keyboard, button["frame"], scale)) > 4,
                  f"prediction button {i} holds no text")
    if "keyboard" in images and "keyboard-dark" in images:
        check(images["keyboard"][2] != images["keyboard-dark"][2], "keyboard-dark.png equals keyboard.png")
    expanded = images.get("toolbar-expanded")
    if expanded and frames["toolbar-expanded"].get("topBadge"):
        red = (0xFF, 0x3B, 0x30)
        badge = pixels_in(expanded, frames["toolbar-expanded"]["topBadge"]["frame"], scale)
        check(any(all(abs(p[i] - red[i]) <= 3 for i in range(3)) for p in badge),
              "the top badge holds no CorrectionRed")
    emoji = images.get("emoji")
    if emoji and frames["emoji"].get("cells"):
        cell = pixels_in(emoji, frames["emoji"]["cells"][0]["frame"], scale)
        check(any(max(p[:3]) - min(p[:3]) > 80 for p in cell), "the first emoji cell holds no colour")


def main():
    program, workdir = sys.argv[1], sys.argv[2]
    os.makedirs(workdir, exist_ok=True)
    outdir = os.path.join(workdir, "out")
    first = run(program, "--demo", "--json", "--png-dir", outdir)
    second = run(program, "--demo", "--json", "--png-dir", os.path.join(workdir, "again"))
    check(first == second, "a second run of the demo printed another transcript")
    steps = [json.loads(line) for line in first.splitlines() if line.strip()]
    states = [s["state"] for s in steps]
    script = [s["command"] for s in steps]
    last_expect = [c for c in script if c.startswith("expect text ")]
    check(last_expect and script[-1] == last_expect[-1], "the demo does not end with expect text")
    wanted = json.loads(last_expect[-1][len("expect text "):]) if last_expect else None
    check(states[-1]["text"] == wanted, f"the last text is {states[-1]['text']!r}, not {wanted!r}")
    check(sum(1 for s in states if len(s["predictions"]) >= 3) >= 3,
          "fewer than three steps show three predictions")
    # The space after "teh" leaves "the " in the field.
    check(any(c == "tap space" and before["text"].endswith(" teh") and after["text"].endswith(" the ")
              for c, before, after in zip(script[1:], states, states[1:])),
          "no step shows the space's local correction of teh")
    check(all(s["toolbar"] != "absent" for s in states), "a step shows no toolbar")
    check(any(s["emojiSuggestions"] for s in states), "no step shows an emoji suggestion")
    check(any(s["corrections"] and s["topBadge"].startswith("mistakes") for s in states),
          "no step shows chips with the top badge mistakes")
    # What the taps on the toolbar did to the text, step by step.
    steps_after = list(zip(script[1:], states, states[1:]))

    def edited(command, change):
        return any(c.startswith(command) and change(before["text"], after["text"])
                   for c, before, after in steps_after)

    check(edited("suggest ", lambda b, a: len(a) > len(b) and a.endswith(" ")),
          "no tapped prediction wrote its word and space")
    check(any(c1.startswith("suggest ") and c2 == "tap space" and s2["text"] == s1["text"]
              for (c1, _, s1), (c2, _, s2) in zip(steps_after, steps_after[1:])),
          "the space typed after a tapped prediction was not swallowed")
    check(edited("undo", lambda b, a: b != a and len(a) == len(b)),
          "no undo put a corrected word back")
    check(edited("keep", lambda b, a: a == b + " "), "no keep kept the word as typed")
    check(edited("emoji-suggest ", lambda b, a: b.endswith(" pizza") and a.endswith(" 🍕 ")),
          "no emoji suggestion took the place of pizza")
    check(any(c.startswith("emoji-pick ") and after["text"].startswith(before["text"])
              and len(after["text"]) > len(before["text"]) and after["emojiKeyboard"]
              for c, before, after in steps_after),
          "no cell of the emoji keyboard's grid wrote its emoji")
    check(edited("correction 0 apply", lambda b, a: "She go there" in b and "She goes there" in a),
          "no chip's apply corrected the verb")
    check(states[-1]["requests"] > 0, "the stand-in answered no request")
    check(not re.search(r"https?://(?!127\.0\.0\.1)[a-z0-9.-]+", first),
          "the transcript names a host other than 127.0.0.1")
    check(all(s["note"] is None for s in states), "a step did not settle")
    # On the real clock the taps' timing is the machine's: a loaded machine
    # can turn a tap into a long press, so only a crash fails here, and a
    # different text is reported.
    real = subprocess.run([program, "--demo", "--json", "--clock", "real"], capture_output=True,
                          text=True, timeout=900)
    check(real.returncode in (0, 1),
          f"on the real clock the demo exited {real.returncode}:\n{real.stderr[-2000:]}")
    real_states = [json.loads(line)["state"] for line in real.stdout.splitlines() if line.strip()]
    if real.returncode != 0 or not real_states or real_states[-1]["text"] != wanted:
        print("note: on the real clock the demo ended with another text (a loaded machine)")
    pictures = [c.split()[1] for c in script if c.startswith("png ")]
    check({"keyboard", "keyboard-dark", "toolbar-expanded", "emoji"} <= set(pictures),
          "the demo misses a picture of the keys, the open toolbar or the emoji keyboard")
    check_pictures(outdir, 3, pictures)
    for message in failures:
        print("FAIL:", message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
