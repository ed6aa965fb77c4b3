#!/usr/bin/env python3
"""Builds the fixtures of the ZIP tests.

Usage: TZ=UTC make_zip_fixtures.py <output folder>

Deterministic: contents from a seeded generator, fixed times. Info-ZIP and
Python store MS-DOS times in local time, so the script runs with TZ=UTC.
Layout of the output folder:

  infozip/<name>.zip   archives made by Info-ZIP zip from trees in src/
  python/<name>.zip    archives made by Python's zipfile
  crafted/<name>.zip   archives written record by record with struct
  crafted/<name>.bin   single records
  hostile/<name>.zip   archives that try to write outside their target, set
                       set-id bits, fill the disk, or are damaged; each is
                       described in the manifest's "hostile" table
  crc/<size>.bin       files whose CRC-32 Python's zlib gives in the manifest
  deflate/source.bin   input of the raw deflate streams deflate/level<L>.raw
  manifest.json        what Python reads from all of the above
"""

import json
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import unicodedata
import zipfile
import zlib

FIXED_TIME = 1614834368  # 2021-03-04 05:06:08 UTC, an even second


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def text_bytes(rng, size):
    words = [b"lorem", b"ipsum", b"dolor", b"sit", b"amet", b"keyboard", b"zip", b"archive"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
    return bytes(out[:size])


def touch_tree(root):
    for folder, dirs, files in os.walk(root, topdown=False):
        for name in files + dirs:
            os.utime(os.path.join(folder, name), (FIXED_TIME, FIXED_TIME), follow_symlinks=False)
    os.utime(root, (FIXED_TIME, FIXED_TIME))


def make_source_tree(root, rng):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "docs", "empty"))
    write(os.path.join(root, "notes.txt"), text_bytes(rng, 5000))
    write(os.path.join(root, "docs", "a.txt"), text_bytes(rng, 40000))
    write(os.path.join(root, "docs", "tool.sh"), b"#!/bin/sh\necho hi\n", 0o755)
    write(os.path.join(root, "docs", "random.bin"), rng.randbytes(3000))
    write(os.path.join(root, "empty.txt"), b"")
    os.symlink("docs/a.txt", os.path.join(root, "link-to-a"))
    for folder, dirs, _ in os.walk(root):
        for d in dirs:
            os.chmod(os.path.join(folder, d), 0o755)
    touch_tree(root)


def run_zip(args, cwd, out):
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(["zip", "-q"] + args, cwd=cwd, check=True)


def infozip_fixtures(out, rng):
    src = os.path.join(out, "src", "tree")
    make_source_tree(src, rng)
    dest = os.path.join(out, "infozip")
    os.makedirs(dest, exist_ok=True)
    members = ["notes.txt", "docs", "empty.txt", "link-to-a"]

    def z(name, flags, extra_members=None):
        path = os.path.join(dest, name + ".zip")
        run_zip(flags + ["-r", path] + (extra_members or members), src, path)

    z("plain-X", ["-X"])
    z("default", [])
    z("stored", ["-0", "-X"])
    z("links", ["-y", "-X"])
    # Streamed: zip cannot seek back, so sizes and CRC go to a descriptor.
    streamed = os.path.join(dest, "streamed.zip")
    # The pipe keeps zip from seeing a seekable output; -fz- keeps its
    # descriptor at 16 bytes rather than the ZIP64 form.
    with open(os.path.join(src, "docs", "a.txt"), "rb") as data:
        piped = subprocess.run(["zip", "-q", "-fz-", "-", "-"], stdin=data, stdout=subprocess.PIPE,
                               check=True)
    write(streamed, piped.stdout)
    # The longest comment a ZIP file can carry. zip -z cuts long comments
    # read from a pipe, so it sets a short one and the end record is then
    # given the full 65,535 bytes.
    commented = os.path.join(dest, "comment.zip")
    run_zip(["-X", commented, "notes.txt"], src, commented)
    subprocess.run(["zip", "-q", "-z", commented], input=b"short\n", check=True)
    with open(commented, "rb") as f:
        data = f.read()
    end = data.rindex(b"PK\x05\x06")
    comment = (b"comment " * 9000)[:65535]
    data = data[:end + 20] + struct.pack("<H", len(comment)) + comment
    write(commented, data)


def python_fixtures(out, rng):
    dest = os.path.join(out, "python")
    os.makedirs(dest, exist_ok=True)
    date_time = time.gmtime(FIXED_TIME)[:6]
    files = {
        "hello.txt": b"hello, world\n",
        "folder/": b"",
        "folder/text.txt": text_bytes(rng, 20000),
        "folder/random.bin": rng.randbytes(5000),
        "empty.bin": b"",
    }

    def make(name, method, names):
        with zipfile.ZipFile(os.path.join(dest, name + ".zip"), "w", method) as archive:
            for entry, data in names.items():
                info = zipfile.ZipInfo(entry, date_time)
                info.compress_type = method
                info.create_system = 3
                info.external_attr = ((0o40755 if entry.endswith("/") else 0o100644) << 16)
                archive.writestr(info, data)

    make("stored", zipfile.ZIP_STORED, files)
    make("deflated", zipfile.ZIP_DEFLATED, files)
    cafe = "caf\u00e9 na\u00efve.txt"
    make("utf8-nfc", zipfile.ZIP_DEFLATED, {unicodedata.normalize("NFC", cafe): b"nfc\n"})
    make("utf8-nfd", zipfile.ZIP_DEFLATED, {unicodedata.normalize("NFD", cafe): b"nfd\n"})
    # zipfile writes every non-ASCII name as UTF-8 with bit 11; this archive
    # needs the older code-page-437 form without the bit.
    original = zipfile.ZipInfo._encodeFilenameFlags
    zipfile.ZipInfo._encodeFilenameFlags = lambda self: (
        self.filename.encode("cp437"), self.flag_bits & ~0x800)
    try:
        make("cp437", zipfile.ZIP_STORED, {"\u00fcber \u00c7a.txt": b"cp437\n"})
    finally:
        zipfile.ZipInfo._encodeFilenameFlags = original


# Record writers for the hand-made archives.

def dos_words(t):
    g = time.gmtime(t)
    return (g.tm_sec // 2 + g.tm_min * 32 + g.tm_hour * 2048,
            g.tm_mday + g.tm_mon * 32 + (max(g.tm_year, 1980) - 1980) * 512)


def local_header(m, crc, csize, usize):
    dtime, ddate = dos_words(FIXED_TIME)
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, m.get("version", 20), m.get("flags", 0),
                       m.get("method", 0), dtime, ddate, crc, csize, usize, len(m["name"]),
                       len(m.get("local_extra", b""))) + m["name"] + m.get("local_extra", b"")


def central_header(m, crc, csize, usize, offset):
    dtime, ddate = dos_words(FIXED_TIME)
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, m.get("made_by", 0x0314),
                       m.get("version", 20), m.get("flags", 0), m.get("method", 0), dtime, ddate,
                       crc, csize, usize, len(m["name"]), len(m.get("central_extra", b"")),
                       len(m.get("comment", b"")), 0, 0, m.get("external", 0), offset) + \
        m["name"] + m.get("central_extra", b"") + m.get("comment", b"")


def end_record(count, size, offset, comment=b""):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, size, offset,
                       len(comment)) + comment


def build_zip(members, comment=b""):
    """Each member: name (bytes), data, and optionally method, flags,
    made_by, version, external, descriptor (12 or 16: sizes and CRC go to a
    descriptor of that length, the headers hold zeros), local_extra,
    central_extra."""
    body = bytearray()
    central = bytearray()
    for m in members:
        data = m.get("data", b"")
        crc = zlib.crc32(data)
        if m.get("method", 0) == 8:
            c = zlib.compressobj(6, zlib.DEFLATED, -15)
            stored = c.compress(data) + c.flush()
        else:
            stored = data
        offset = len(body)
        descriptor = m.get("descriptor")
        if descriptor:
            m["flags"] = m.get("flags", 0) | 0x08
            body += local_header(m, 0, 0, 0) + stored
            sig = struct.pack("<I", 0x08074B50) if descriptor == 16 else b""
            body += sig + struct.pack("<III", crc, len(stored), len(data))
        else:
            body += local_header(m, crc, len(stored), len(data)) + stored
        central += central_header(m, crc, len(stored), len(data), offset)
    return bytes(body) + bytes(central) + end_record(len(members), len(central), len(body),
                                                      comment)


def crafted_fixtures(out):
    dest = os.path.join(out, "crafted")
    os.makedirs(dest, exist_ok=True)

    def save(name, data):
        write(os.path.join(dest, name), data)

    unix = 0x0314
    save("cp437.zip", build_zip([{"name": b"\x81ber.txt", "data": b"cp437\n", "made_by": unix,
                                  "external": 0o100644 << 16}]))
    save("hosts.zip", build_zip([
        {"name": b"host0/", "made_by": 0x0014, "external": 0x10},
        {"name": b"host3.txt", "data": b"3", "made_by": 0x0314, "external": 0o100600 << 16},
        {"name": b"host10.txt", "data": b"10", "made_by": 0x0A14, "external": 0o100600 << 16},
        {"name": b"host19", "made_by": 0x1314, "external": 0o40700 << 16},
        {"name": b"host20/", "made_by": 0x1414, "external": 0o100600 << 16},
    ]))
    save("modes.zip", build_zip([
        {"name": b"mode0/", "made_by": unix, "external": 0},
        {"name": b"exec.sh", "data": b"#!/bin/sh\n", "made_by": unix,
         "external": 0o100755 << 16},
        {"name": b"setuid", "data": b"s", "made_by": unix, "external": 0o104755 << 16},
        {"name": b"link", "data": b"exec.sh", "made_by": unix, "external": 0o120777 << 16},
        {"name": b"dosdir", "made_by": 0x0014, "external": 0x10},
        {"name": b"dosfile", "made_by": 0x0014, "external": 0x30},
    ]))
    payload = b"descriptor data\n" * 5
    save("descriptor12.zip", build_zip([
        {"name": b"first.txt", "data": payload, "descriptor": 12, "made_by": unix,
         "external": 0o100644 << 16},
        {"name": b"second.txt", "data": b"second\n", "made_by": unix,
         "external": 0o100644 << 16},
    ]))
    save("descriptor16.zip", build_zip([
        {"name": b"first.txt", "data": payload, "descriptor": 16, "made_by": unix,
         "external": 0o100644 << 16},
        {"name": b"second.txt", "data": b"second\n", "method": 8, "descriptor": 16,
         "made_by": unix, "external": 0o100644 << 16},
    ]))
    save("big-central.bin", central_header(
        {"name": b"n" * 60000, "central_extra": b"\x00" * 10000, "made_by": unix},
        0, 0, 0, 0))
    save("empty.zip", end_record(0, 0, 0))


def hostile_fixtures(out, rng, manifest):
    dest = os.path.join(out, "hostile")
    os.makedirs(dest, exist_ok=True)
    unix = 0x0314
    table = {}

    def save(name, data, expect, **notes):
        write(os.path.join(dest, name + ".zip"), data)
        table[name] = dict(expect=expect, **notes)

    def file_entry(name, data=b"x\n", mode=0o100644, **more):
        return dict(name=name, data=data, made_by=unix, external=mode << 16, **more)

    def link_entry(name, target):
        return dict(name=name, data=target, made_by=unix, external=0o120777 << 16)

    save("traversal", build_zip([file_entry(b"../evil.txt")]), "fileReadInvalidFileName")
    save("traversal-nested", build_zip([file_entry(b"a/../../evil")]), "fileReadInvalidFileName")
    save("absolute", build_zip([file_entry(b"/abs/x")]), "success", creates="abs/x")
    save("dot-slash", build_zip([dict(name=b"./", made_by=unix, external=0o40700 << 16),
                                 file_entry(b"kept.txt")]), "success", creates="kept.txt")
    save("nul-name", build_zip([file_entry(b"a\x00b")]), "fileReadInvalidFileName")
    save("long-component", build_zip([file_entry(b"d/" + b"n" * 300)]), "error")
    # Two archives unzipped one after the other into the same target: the
    # first plants a link to outside, the second writes through it.
    save("link-plant", build_zip([link_entry(b"l", b"../outside")]), "success", then="link-write")
    save("link-write", build_zip([file_entry(b"l/evil", b"evil\n")]), "fileReadInvalidFileName")
    save("dangling-plant", build_zip([link_entry(b"d", b"../planted")]), "success",
         then="dangling-write")
    save("dangling-write", build_zip([file_entry(b"d", b"evil\n")]), "fileWriteFileExists")
    save("link-to-victim", build_zip([link_entry(b"v", b"../victim.txt")]), "success",
         creates="v")
    save("setid", build_zip([
        file_entry(b"suid", mode=0o104755),
        file_entry(b"sgid", mode=0o102755),
        dict(name=b"sticky/", made_by=unix, external=0o41777 << 16),
    ]), "success", creates="suid")
    # 100 MiB of zeros declared as 1 KiB.
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    bomb = c.compress(bytes(100 << 20)) + c.flush()
    save("bomb", build_raw([dict(name=b"bomb.bin", stored=bomb, method=8,
                                 crc=zlib.crc32(bytes(1024)), usize=1024)]), "invalidEntrySize")
    # Many entries, honest each, all sharing one local record.
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    shared = bytes(1 << 20)
    stored = c.compress(shared) + c.flush()
    save("overlap-bomb", build_overlap(stored, zlib.crc32(shared), len(shared), 50),
         "overlappingEntries")
    good = build_zip([file_entry(b"a.txt", text_bytes(rng, 3000)),
                      file_entry(b"b.txt", text_bytes(rng, 3000), method=8)])
    flipped = bytearray(good)
    flipped[30 + 5 + 100] ^= 0x01
    save("bad-crc", bytes(flipped), "invalidCRC32")
    for i, cut in enumerate([10, 29, 30, 40, 200, 1000, 3050, len(good) - 100,
                             len(good) - 22, len(good) - 1]):
        save("truncated-%02d" % i, good[:cut], "error")
    # The end record counts three entries more than the directory holds.
    end = good.rindex(b"PK\x05\x06")
    count = struct.unpack_from("<H", good, end + 10)[0]
    save("count-past-directory",
         good[:end + 8] + struct.pack("<HH", count + 3, count + 3) + good[end + 12:],
         "unsupportedEntry")
    save("offset-past-end", good[:end + 16] + struct.pack("<I", len(good) + 1000) + good[end + 20:],
         "unsupportedEntry")
    save("method-12", build_zip([file_entry(b"m.bin", b"data", method=12)]),
         "invalidCompressionMethod")
    save("duplicate-names", build_zip([file_entry(b"same.txt", b"one\n"),
                                       file_entry(b"same.txt", b"two\n")]), "fileWriteFileExists")
    src = os.path.join(out, "src", "tree")
    for name, flags in (("encrypted", ["-e", "-P", "x"]), ("zip64", ["-fz"])):
        path = os.path.join(dest, name + ".zip")
        run_zip(flags + ["-X", path, "notes.txt", "empty.txt"], src, path)
        table[name] = dict(expect="unsupportedEntry")
    manifest["hostile"] = table


def build_raw(members):
    """Members with their stored bytes, CRC and declared size given as is."""
    body = bytearray()
    central = bytearray()
    for m in members:
        m.setdefault("made_by", 0x0314)
        m.setdefault("external", 0o100644 << 16)
        offset = len(body)
        body += local_header(m, m["crc"], len(m["stored"]), m["usize"]) + m["stored"]
        central += central_header(m, m["crc"], len(m["stored"]), m["usize"], offset)
    return bytes(body) + bytes(central) + end_record(len(members), len(central), len(body))


def build_overlap(stored, crc, usize, count):
    m = dict(name=b"shared.bin", method=8, made_by=0x0314, external=0o100644 << 16)
    body = local_header(m, crc, len(stored), usize) + stored
    central = bytearray()
    for i in range(count):
        e = dict(m, name=b"copy%03d.bin" % i)
        central += central_header(e, crc, len(stored), usize, 0)
    return body + bytes(central) + end_record(count, len(central), len(body))


def crc_fixtures(out, rng, manifest):
    dest = os.path.join(out, "crc")
    manifest["crc"] = {}
    for size in (0, 1, 16383, 16384, 16385, 1048576):
        data = rng.randbytes(size)
        write(os.path.join(dest, "%d.bin" % size), data)
        manifest["crc"][str(size)] = zlib.crc32(data)


def deflate_fixtures(out, rng):
    dest = os.path.join(out, "deflate")
    source = text_bytes(rng, 60000) + rng.randbytes(20000) + text_bytes(rng, 30000)
    write(os.path.join(dest, "source.bin"), source)
    for level in (0, 1, 6, 9):
        c = zlib.compressobj(level, zlib.DEFLATED, -15)
        write(os.path.join(dest, "level%d.raw" % level), c.compress(source) + c.flush())


def msdos_fixtures(rng, manifest):
    low = 315532800  # 1980-01-01
    high = 4102444799  # 2099-12-31 23:59:59
    cases = []
    for _ in range(10000):
        t = rng.randrange(low, high + 1)
        dtime, ddate = dos_words(t)
        cases.append([t, ddate, dtime])
    manifest["msdos"] = cases


def describe_archives(out, manifest):
    described = {}
    for group in ("infozip", "python", "crafted"):
        folder = os.path.join(out, group)
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".zip"):
                continue
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                end = zipfile._EndRecData(f)
            with zipfile.ZipFile(path) as archive:
                members = [{
                    "filename": i.filename,
                    "header_offset": i.header_offset,
                    "CRC": i.CRC,
                    "compress_size": i.compress_size,
                    "file_size": i.file_size,
                    "compress_type": i.compress_type,
                    "flag_bits": i.flag_bits,
                    "create_system": i.create_system,
                    "create_version": i.create_version,
                    "external_attr": i.external_attr,
                    "date_time": list(i.date_time),
                } for i in archive.infolist()]
            described[group + "/" + name] = {
                "end_offset": end[zipfile._ECD_LOCATION],
                "directory_offset": end[zipfile._ECD_OFFSET],
                "entries": end[zipfile._ECD_ENTRIES_TOTAL],
                "members": members,
            }
    manifest["archives"] = described


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_zip_fixtures.py <output folder>")
    if os.environ.get("TZ") != "UTC":
        sys.exit("make_zip_fixtures.py must run with TZ=UTC")
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    rng = random.Random(63)
    manifest = {"fixed_time": FIXED_TIME}
    infozip_fixtures(out, rng)
    python_fixtures(out, rng)
    crafted_fixtures(out)
    hostile_fixtures(out, rng, manifest)
    crc_fixtures(out, rng, manifest)
    deflate_fixtures(out, rng)
    msdos_fixtures(rng, manifest)
    describe_archives(out, manifest)
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
