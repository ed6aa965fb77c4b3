#!/usr/bin/env python3
"""Compares two extracted trees item by item: kind, bytes, link target,
permission bits and modification time (to the second, or to two seconds
with --dos-time). Prints one line per difference and exits 1 if there is
any.

Usage: compare_trees.py [--dos-time] [--no-dir-times] A B
"""
import os
import stat
import sys


def items(root):
    out = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            out[os.path.relpath(path, root)] = os.lstat(path)
    return out


def main():
    args = sys.argv[1:]
    dos = "--dos-time" in args
    dir_times = "--no-dir-times" not in args
    a, b = [x for x in args if not x.startswith("--")]
    left, right = items(a), items(b)
    problems = []
    for name in sorted(set(left) | set(right)):
        if name not in left or name not in right:
            problems.append("only in %s: %s" % (a if name in left else b, name))
            continue
        x, y = left[name], right[name]
        if stat.S_IFMT(x.st_mode) != stat.S_IFMT(y.st_mode):
            problems.append("kind differs: " + name)
            continue
        pa, pb = os.path.join(a, name), os.path.join(b, name)
        if stat.S_ISLNK(x.st_mode):
            if os.readlink(pa) != os.readlink(pb):
                problems.append("link target differs: " + name)
            continue
        if stat.S_ISREG(x.st_mode):
            with open(pa, "rb") as fa, open(pb, "rb") as fb:
                if fa.read() != fb.read():
                    problems.append("content differs: " + name)
        if stat.S_IMODE(x.st_mode) != stat.S_IMODE(y.st_mode):
            problems.append("mode differs: %s %o %o" % (name, stat.S_IMODE(x.st_mode),
                                                        stat.S_IMODE(y.st_mode)))
        if stat.S_ISDIR(x.st_mode) and not dir_times:
            continue
        limit = 2 if dos else 1
        if abs(int(x.st_mtime) - int(y.st_mtime)) >= limit:
            problems.append("time differs: %s %d %d" % (name, x.st_mtime, y.st_mtime))
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
