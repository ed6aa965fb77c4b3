#!/usr/bin/env python3
"""Renders the keyboard's hand-written SVG icons into the asset catalogue.

Every <name>.svg of the icon folder becomes <name>.png at the drawing's own
size and <name>@2x.png and <name>@3x.png at twice and three times that size,
written with rsvg-convert. The same drawings give the same bytes.
"""
import argparse
import pathlib
import subprocess
import sys

SCALES = ((1, ""), (2, "@2x"), (3, "@3x"))


def render(rsvg, svg, out_dir):
    for zoom, suffix in SCALES:
        target = out_dir / f"{svg.stem}{suffix}.png"
        partial = target.with_name(target.name + ".partial")
        subprocess.run([rsvg, "--format=png", f"--zoom={zoom}", "--output", str(partial), str(svg)],
                       check=True)
        partial.replace(target)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("icons", type=pathlib.Path)
    parser.add_argument("out", type=pathlib.Path)
    parser.add_argument("--rsvg-convert", default="rsvg-convert")
    args = parser.parse_args()
    svgs = sorted(args.icons.glob("*.svg"))
    if not svgs:
        sys.exit(f"no SVG icons in {args.icons}")
    args.out.mkdir(parents=True, exist_ok=True)
    for svg in svgs:
        render(args.rsvg_convert, svg, args.out)


if __name__ == "__main__":
    main()
