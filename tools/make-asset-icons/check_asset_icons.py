#!/usr/bin/env python3
"""Checks the icon generator: two runs give identical files, every file
passes pngcheck, and the @2x and @3x files are two and three times the
drawing's size."""
import pathlib
import re
import struct
import subprocess
import sys
import tempfile


def png_size(path):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise SystemExit(f"{path}: not a PNG")
    return struct.unpack(">II", data[16:24])


def svg_size(path):
    text = path.read_text()
    width = re.search(r'<svg[^>]*\swidth="(\d+)"', text)
    height = re.search(r'<svg[^>]*\sheight="(\d+)"', text)
    if not width or not height:
        raise SystemExit(f"{path}: no whole-number width and height")
    return int(width.group(1)), int(height.group(1))


def main():
    generator, icons = sys.argv[1], pathlib.Path(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
        runs = [pathlib.Path(first), pathlib.Path(second)]
        for out in runs:
            subprocess.run([sys.executable, generator, str(icons), str(out)], check=True)
        svgs = sorted(icons.glob("*.svg"))
        for svg in svgs:
            width, height = svg_size(svg)
            for zoom, suffix in ((1, ""), (2, "@2x"), (3, "@3x")):
                name = f"{svg.stem}{suffix}.png"
                made = runs[0] / name
                if not made.exists():
                    failures.append(f"{name}: missing")
                    continue
                if made.read_bytes() != (runs[1] / name).read_bytes():
                    failures.append(f"{name}: differs between two runs")
                check = subprocess.run(["pngcheck", "-q", str(made)], capture_output=True, text=True)
                if check.returncode != 0:
                    failures.append(f"{name}: pngcheck: {check.stdout.strip()}")
                if png_size(made) != (width * zoom, height * zoom):
                    failures.append(f"{name}: {png_size(made)} instead of {(width * zoom, height * zoom)}")
        extra = {p.name for p in runs[0].iterdir()} - {
            f"{s.stem}{suffix}.png" for s in svgs for suffix in ("", "@2x", "@3x")}
        if extra:
            failures.append(f"unexpected files: {sorted(extra)}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
