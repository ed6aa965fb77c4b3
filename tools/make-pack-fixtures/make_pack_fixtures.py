#!/usr/bin/env python3
"""Builds the language pack archives that the pack manager's tests serve.

Usage: make_pack_fixtures.py <output folder>

Deterministic: contents from seeded generators, and GNU tar with
--sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner, compressed with
gzip -n. Entries sit at the archive's root (tar -C <tree> .), because the
unpacked folder becomes the pack's folder. Layout of the output folder:

  trees/<name>/       the files an archive holds
  <name>.tar.gz       good packs: en-de-v5 (transformer, with one 8 MiB file
                      of random bytes), en-pl-v3 (quorvex, "3.pv"), en-es-v5
                      (20 MiB, for the benchmark)
  trees/en-pl-v2/     an older quorvex pack ("2.pv"), to install by hand
  unknown-layout.tar.gz   three files no layout rule accepts
  bomb.tar.gz         one file of 64 MiB of zeros
  many-entries.tar.gz 10,000 small files
  truncated.tar.gz    en-pl-v3.tar.gz cut in the middle
  corrupt.tar.gz      en-de-v5.tar.gz with a flipped byte in its body
  asr_en_v1.tar.gz    a speech pack: the acoustic model folder of the
                      installed pocketsphinx-en-us package (about 7 MB),
                      entries at the root; asr-source.txt names that folder
The bad and hostile archives serve as speech packs too.
"""

import os
import random
import shutil
import subprocess
import sys

GNU_TAR = ["tar", "--format=ustar", "--sort=name", "--mtime=@0", "--owner=0", "--group=0",
           "--numeric-owner"]
MIB = 1024 * 1024


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, 0o644)


def vocabulary(rng, words):
    letters = "abcdefghijklmnopqrstuvwxyz"
    return "".join("".join(rng.choice(letters) for _ in range(rng.randint(2, 9))) + "\n"
                   for _ in range(words)).encode()


def make_tree(root, files):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    for name, data in files.items():
        write(os.path.join(root, name), data)
    for folder, _, _ in os.walk(root):
        os.chmod(folder, 0o755)


def pack(out, name, files):
    root = os.path.join(out, "trees", name)
    make_tree(root, files)
    archive = os.path.join(out, name + ".tar")
    subprocess.run(GNU_TAR + ["-cf", archive, "-C", root, "."], check=True)
    with open(archive + ".gz", "wb") as gz:
        subprocess.run(["gzip", "-n", "-c", archive], stdout=gz, check=True)
    os.remove(archive)
    return archive + ".gz"


def speech_pack(out):
    modeldir = subprocess.run(["pkg-config", "--variable=modeldir", "pocketsphinx"], check=True,
                              capture_output=True, text=True).stdout.strip()
    source = os.path.join(modeldir, "en-us", "en-us")
    archive = os.path.join(out, "asr_en_v1.tar")
    subprocess.run(GNU_TAR + ["-cf", archive, "-C", source, "."], check=True)
    with open(archive + ".gz", "wb") as gz:
        subprocess.run(["gzip", "-n", "-c", archive], stdout=gz, check=True)
    os.remove(archive)
    with open(os.path.join(out, "asr-source.txt"), "w") as f:
        f.write(source + "\n")


def transformer(rng, source, target, graph_bytes):
    return {
        "%s_%s.pb" % (source, target): graph_bytes,
        "%s_%s.pb" % (target, source): rng.randbytes(300_000),
        "%s_%s_%s.vocab" % (source, target, source): vocabulary(rng, 2000),
        "%s_%s_%s.vocab" % (source, target, target): vocabulary(rng, 2000),
        "%s_%s_%s.vocab" % (target, source, target): vocabulary(rng, 2000),
        "%s_%s_%s.vocab.enc" % (target, source, source): rng.randbytes(20_000),
    }


def quorvex(rng, source, target, version):
    return {
        "%s_%s.pb" % (source, target): rng.randbytes(400_000),
        "%s_%s.pb" % (target, source): rng.randbytes(400_000),
        "%s_%s.pbs" % (source, target): vocabulary(rng, 500),
        "%s_%s.pbs" % (target, source): vocabulary(rng, 500),
        "%d.pv" % version: b"",
    }


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    os.umask(0o022)
    rng = random.Random(55)

    de = pack(out, "en-de-v5", transformer(rng, "en", "de", rng.randbytes(8 * MIB)))
    pack(out, "en-pl-v3", quorvex(rng, "en", "pl", 3))
    make_tree(os.path.join(out, "trees", "en-pl-v2"), quorvex(rng, "en", "pl", 2))
    pack(out, "en-es-v5", transformer(rng, "en", "es", rng.randbytes(20 * MIB)))

    pack(out, "unknown-layout", {"readme.txt": b"no pack here\n", "a.pb": b"graph",
                                 "b.bin": rng.randbytes(1000)})
    pack(out, "bomb", {"zeros.bin": bytes(64 * MIB)})
    pack(out, "many-entries", {"f%05d" % i: b"x" for i in range(10_000)})

    with open(os.path.join(out, "en-pl-v3.tar.gz"), "rb") as f:
        whole = f.read()
    write(os.path.join(out, "truncated.tar.gz"), whole[: len(whole) // 2])
    with open(de, "rb") as f:
        corrupt = bytearray(f.read())
    corrupt[len(corrupt) // 2] ^= 0xFF
    write(os.path.join(out, "corrupt.tar.gz"), bytes(corrupt))

    speech_pack(out)

    # The big trees are only needed as archives.
    for name in ("bomb", "many-entries"):
        shutil.rmtree(os.path.join(out, "trees", name))


if __name__ == "__main__":
    main()
