#!/usr/bin/env python3
"""Builds the archive fixtures of the gzip and tar reader tests.

Usage: make_archive_fixtures.py <output folder>

Everything is deterministic: fixed contents from a seeded generator, fixed
times, owners and modes, `gzip -n`. Layout of the output folder:

  oracle/<name>/          the source tree of an archive made by GNU tar
  oracle/<name>.tar       that archive, and <name>.tar.gz compressed by gzip -n
  crafted/<name>.tar(.gz) archives written field by field with tarfile
  variants/<name>         gzip and zlib variants of oracle/dir-and-file.tar
                          and oracle/mixed.tar
"""

import gzip
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tarfile
import zlib

GNU_TAR = ["tar", "--sort=name", "--mtime=@0", "--owner=0", "--group=0", "--numeric-owner"]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, 0o644)


def text_bytes(rng, size):
    words = [b"lorem", b"ipsum", b"dolor", b"sit", b"amet", b"keyboard", b"pack", b"tar"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
    return bytes(out[:size])


def gzip_file(path):
    with open(path + ".gz", "wb") as out:
        subprocess.run(["gzip", "-n", "-c", path], stdout=out, check=True)


def make_tree(root, files, folders=()):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    for folder in folders:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for name, data in files.items():
        write(os.path.join(root, name), data)
    for folder, _, _ in os.walk(root):
        os.chmod(folder, 0o755)


def gnu_tar(root, archive, fmt, extra=()):
    members = sorted(os.listdir(root))
    subprocess.run(GNU_TAR + ["--format=" + fmt, *extra, "-cf", archive, "-C", root, *members],
                   check=True)
    gzip_file(archive)


def oracle(out):
    rng = random.Random(1115)
    base = os.path.join(out, "oracle")
    os.makedirs(base, exist_ok=True)
    trees = {
        "dir-and-file": ({"a/b.txt": text_bytes(rng, 1000)}, ()),
        "big": ({"big.bin": rng.randbytes(3_000_000)}, ()),
        "sizes": ({"s0": b"", "s511": text_bytes(rng, 511), "s512": text_bytes(rng, 512),
                   "s513": text_bytes(rng, 513)}, ()),
        "mixed": ({
            "a/b.txt": text_bytes(rng, 1000),
            "a/deep/er/still/leaf.txt": text_bytes(rng, 3000),
            "a/deep/empty-file": b"",
            "with blanks in name.txt": text_bytes(rng, 700),
            "Grüße ☃ ünïcödé.txt": "UTF-8 names survive\n".encode(),
            "a..b": text_bytes(rng, 513),
            "sizes/s0": b"",
            "sizes/s511": rng.randbytes(511),
            "sizes/s512": rng.randbytes(512),
            "sizes/s513": rng.randbytes(513),
            "sizes/s1000": text_bytes(rng, 1000),
            "sizes/s3000000": text_bytes(rng, 1_500_000) + rng.randbytes(1_500_000),
        }, ("a/empty-folder", "z-empty")),
    }
    for name, (files, folders) in trees.items():
        root = os.path.join(base, name)
        make_tree(root, files, folders)
        gnu_tar(root, root + ".tar", "ustar")

    # Names past the 100 bytes of the name field, in each of GNU tar's ways
    # to write them: long-name entries ("L"), extended headers ("x"), and
    # the ustar prefix field (which takes only names it can split at a
    # slash, 155 bytes before and 100 after).
    deep = "/".join(["folder-%02d-%s" % (i, "d" * 20) for i in range(6)])
    root = os.path.join(base, "long-names")
    make_tree(root, {
        deep + "/model.bin": rng.randbytes(1500),
        "w" * 180 + ".txt": text_bytes(rng, 300),
        "short/" + "ü" * 70 + ".txt": text_bytes(rng, 40),
        "x" * 99 + "/" + "y" * 99 + "/" + "z" * 99 + "/leaf": b"",
    }, (deep + "/empty-" + "e" * 90,))
    gnu_tar(root, root + "-gnu.tar", "gnu")
    gnu_tar(root, root + "-pax.tar", "pax",
            ["--pax-option=delete=atime,delete=ctime,exthdr.name=PaxHeaders/%f"])
    root = os.path.join(base, "long-names-ustar")
    make_tree(root, {
        deep + "/model.bin": rng.randbytes(1500),
        "p" * 90 + "/" + "o" * 60 + "/" + "n" * 90 + ".txt": text_bytes(rng, 700),
    }, ("q" * 90 + "/" + "r" * 90,))
    gnu_tar(root, root + ".tar", "ustar")

    # pax: the UTF-8 name gets an extended header ("x") between two files.
    root = os.path.join(base, "pax")
    make_tree(root, {"one.txt": b"first\n", "p-ünï ☃.txt": text_bytes(rng, 600),
                     "two.txt": b"second\n"})
    gnu_tar(root, root + ".tar", "pax",
            ["--pax-option=delete=atime,delete=ctime,exthdr.name=PaxHeaders/%f"])


def entry(tar, name, data=b"", kind=tarfile.REGTYPE, linkname=""):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = linkname
    info.mode = 0o755 if kind == tarfile.DIRTYPE else 0o644
    info.mtime = 0
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    tar.addfile(info, io.BytesIO(data) if info.size else None)


def crafted_tar(build):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT,
                      encoding="utf-8", errors="surrogateescape") as tar:
        build(tar)
    return bytearray(buffer.getvalue())


def set_checksum(header):
    header[148:156] = b" " * 8
    header[148:156] = b"%06o\0 " % sum(header[:512])


def crafted(out):
    base = os.path.join(out, "crafted")
    os.makedirs(base, exist_ok=True)
    archives = {}

    archives["absolute"] = crafted_tar(lambda t: (
        entry(t, "/abs", b"absolute\n"), entry(t, "kept.txt", b"kept\n")))

    def dotdot(t):
        entry(t, "a/", kind=tarfile.DIRTYPE)
        entry(t, "../x", b"escape one\n")
        entry(t, "a/../../x", b"escape two\n")
        entry(t, "../up/", kind=tarfile.DIRTYPE)
        entry(t, "kept.txt", b"kept\n")
    archives["dotdot"] = crafted_tar(dotdot)

    def links(t):
        entry(t, "target.txt", b"target\n")
        entry(t, "symlink", kind=tarfile.SYMTYPE, linkname="/tmp")
        entry(t, "hardlink", kind=tarfile.LNKTYPE, linkname="target.txt")
        # Through the link that was not made: the folder is missing.
        entry(t, "symlink/through.txt", b"through the link\n")
    archives["links"] = crafted_tar(links)

    # Run against a target that already holds symbolic links by these names.
    archives["link-parent"] = crafted_tar(lambda t: (
        entry(t, "linked/", kind=tarfile.DIRTYPE), entry(t, "linked/x.txt", b"through\n")))
    archives["link-parent-unlisted"] = crafted_tar(
        lambda t: entry(t, "linked/x.txt", b"through\n"))
    archives["link-file"] = crafted_tar(lambda t: entry(t, "linked-file.txt", b"overwrite\n"))

    archives["appledouble"] = crafted_tar(lambda t: (
        entry(t, "a/", kind=tarfile.DIRTYPE), entry(t, "a/._x", b"resource fork" * 50),
        entry(t, "a/x", b"real data\n")))

    archives["dotslash"] = crafted_tar(lambda t: (
        entry(t, "./a/", kind=tarfile.DIRTYPE), entry(t, "./a//b", b"dot slash\n"),
        entry(t, "a..b", b"two dots inside a name\n")))

    bad = crafted_tar(lambda t: (entry(t, "first.txt", b"first\n"),
                                 entry(t, "second.txt", b"second\n")))
    bad[1024 + 148:1024 + 156] = b"0000001\0"  # the second header's checksum
    archives["bad-checksum"] = bad

    archives["non-utf8"] = crafted_tar(lambda t: (
        entry(t, b"bad-\xff\xfe.txt".decode("utf-8", "surrogateescape"), b"dropped\n" * 100),
        entry(t, "ok.txt", b"ok\n")))

    name100 = "n" * 96 + ".txt"
    archives["name-100"] = crafted_tar(lambda t: entry(t, name100, b"hundred\n"))

    octal = crafted_tar(lambda t: (entry(t, "twelve.txt", b"x" * 1000),
                                   entry(t, "after.txt", b"after\n")))
    octal[124:136] = b"000000001750"  # 1000, twelve digits with no terminator
    set_checksum(octal)
    archives["octal-12"] = octal

    # A header whose checksum was summed over signed bytes, as old tars did.
    signed = crafted_tar(lambda t: entry(t, "sïgned.txt", b"signed\n"))
    signed[148:156] = b" " * 8
    signed[148:156] = b"%06o\0 " % (sum(b - 256 if b > 127 else b for b in signed[:512]) & 0o777777)
    archives["signed-checksum"] = signed

    # Long names that leave the target once read whole, behind name fields
    # that alone look harmless.
    escape = "x" * 120 + "/../../../outside.txt"

    def long_escape(fmt):
        buffer = io.BytesIO()
        with tarfile.open(fileobj=buffer, mode="w", format=fmt, encoding="utf-8") as tar:
            entry(tar, escape, b"escaped\n")
            entry(tar, "kept.txt", b"kept\n")
        return bytearray(buffer.getvalue())

    archives["long-escape-gnu"] = long_escape(tarfile.GNU_FORMAT)
    archives["long-escape-pax"] = long_escape(tarfile.PAX_FORMAT)
    archives["prefix-escape"] = crafted_tar(lambda t: (
        entry(t, "../" + "p" * 120 + "/escaped.txt", b"escaped\n"),
        entry(t, "kept.txt", b"kept\n")))

    # Each long form once, one after the other.
    def long_forms():
        parts = []
        for fmt, build in (
                (tarfile.USTAR_FORMAT, lambda t: (
                    entry(t, "p" * 120 + "/", kind=tarfile.DIRTYPE),
                    entry(t, "p" * 120 + "/prefixed.txt", b"abc"))),
                (tarfile.GNU_FORMAT, lambda t: entry(t, "g" * 150 + ".txt", b"gnu!")),
                (tarfile.PAX_FORMAT, lambda t: entry(t, "x" * 150 + ".pax", b"pax!!"))):
            buffer = io.BytesIO()
            with tarfile.open(fileobj=buffer, mode="w", format=fmt, encoding="utf-8") as tar:
                build(tar)
            data = buffer.getvalue()
            while data.endswith(b"\0" * 512):  # no end marker between the parts
                data = data[:-512]
            parts.append(data)
        return bytearray(b"".join(parts) + b"\0" * 1024)

    archives["long-forms"] = long_forms()

    empty_then_bad = crafted_tar(lambda t: (entry(t, "empty.txt"), entry(t, "next.txt", b"n\n")))
    empty_then_bad[512 + 148:512 + 156] = b"0000001\0"
    archives["empty-then-bad"] = empty_then_bad

    # An extended header whose record lengths do not add up.
    bad_pax = long_escape(tarfile.PAX_FORMAT)
    record = bad_pax[512:1024].split(b"\0")[0]
    assert record.split(b" ")[0].isdigit()
    bad_pax[512:512 + len(record)] = b"9" + record[1:]
    archives["bad-pax-record"] = bad_pax

    for name, data in archives.items():
        path = os.path.join(base, name + ".tar")
        write(path, bytes(data))
        gzip_file(path)


def gzip_member(payload, flags=0, extra=b"", fname=b""):
    header = struct.pack("<BBBBIBB", 0x1F, 0x8B, 8, flags, 0, 0, 3)
    if flags & 0x04:
        header += struct.pack("<H", len(extra)) + extra
    if flags & 0x08:
        header += fname + b"\0"
    deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
    body = deflater.compress(payload) + deflater.flush()
    trailer = struct.pack("<II", zlib.crc32(payload), len(payload) & 0xFFFFFFFF)
    return header + body + trailer


def variants(out):
    base = os.path.join(out, "variants")
    os.makedirs(base, exist_ok=True)
    oracle_dir = os.path.join(out, "oracle")
    small = open(os.path.join(oracle_dir, "dir-and-file.tar"), "rb").read()
    small_gz = open(os.path.join(oracle_dir, "dir-and-file.tar.gz"), "rb").read()
    sizes_gz = open(os.path.join(oracle_dir, "sizes.tar.gz"), "rb").read()
    mixed_gz = open(os.path.join(oracle_dir, "mixed.tar.gz"), "rb").read()

    write(os.path.join(base, "multi-member.gz"), small_gz + sizes_gz)
    write(os.path.join(base, "zlib-wrapped.z"), zlib.compress(small, 9))
    write(os.path.join(base, "long-fname.gz"),
          gzip_member(small, flags=0x08, fname=b"n" * 9000))
    write(os.path.join(base, "long-fextra.gz"),
          gzip_member(small, flags=0x04, extra=b"XY" + struct.pack("<H", 8996) + b"e" * 8996))
    write(os.path.join(base, "trailing-zeros.gz"), small_gz + b"\0" * 1000)
    write(os.path.join(base, "trailing-garbage.gz"), small_gz + b"this is not gzip" * 20)
    write(os.path.join(base, "empty.gz"), b"")

    # A flipped byte well inside the deflate body of the big mixed archive.
    corrupt = bytearray(mixed_gz)
    corrupt[len(corrupt) // 3] ^= 0xFF
    write(os.path.join(base, "corrupt-body.gz"), bytes(corrupt))

    # The same in the small archive, which inflates in one step: the damage
    # is known before any byte is handed out.
    corrupt = bytearray(small_gz)
    corrupt[len(corrupt) // 2] ^= 0xFF
    write(os.path.join(base, "corrupt-small.gz"), bytes(corrupt))

    truncated = os.path.join(base, "truncated")
    os.makedirs(truncated, exist_ok=True)
    source = os.path.join(oracle_dir, "mixed.tar.gz")
    size = len(mixed_gz)
    for cut in (1, 9, 10, 100, 8192, size // 2, size - 8, size - 1):
        with open(os.path.join(truncated, "mixed-%d.gz" % cut), "wb") as f:
            subprocess.run(["head", "-c", str(cut), source], stdout=f, check=True)


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    os.umask(0o022)
    oracle(out)
    crafted(out)
    variants(out)


if __name__ == "__main__":
    main()
