#!/usr/bin/python3
"""Runs stilora-packs as a new user would, against serve-packs.py over TLS
with a CA of the test's own, and checks what it prints and what it leaves."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

PROGRAM = SERVER = FIXTURES = None
KEY = "dummy-pack-key-" + "7" * 49


def openssl(*arguments, cwd):
    subprocess.run(["openssl", *arguments], cwd=cwd, check=True, capture_output=True)


def make_certificates(folder):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
            "-keyout", "ca.key", "-out", "ca.pem", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", "server.key", "-out", "server.csr", cwd=folder)
    with open(os.path.join(folder, "extensions.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "extensions.cnf",
            "-out", "server.pem", cwd=folder)


class StiloraPacks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.tls = os.path.join(cls.work.name, "tls")
        os.makedirs(cls.tls)
        make_certificates(cls.tls)
        key_file = os.path.join(cls.work.name, "server-key.txt")
        with open(key_file, "w") as f:
            f.write(KEY + "\n")
        cls.server = subprocess.Popen(
            [sys.executable, SERVER, "--folder", FIXTURES, "--api-key-file", key_file,
             "--cert", os.path.join(cls.tls, "server.pem"),
             "--key", os.path.join(cls.tls, "server.key")],
            stdout=subprocess.PIPE, text=True)
        cls.port = int(cls.server.stdout.readline().split()[1])

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()
        cls.work.cleanup()

    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.outputs = []

    def tearDown(self):
        self.home.cleanup()

    def configure(self, key):
        config = os.path.join(self.home.name, "config.json")
        with open(config, "w") as f:
            f.write('{"api": {"secureHost": "127.0.0.1:%d"}, "net": {"caFile": "%s"}, '
                    '"languagePacks": {"apiKey": "%s"}, "asrPacks": {"apiKey": "%s"}}'
                    % (self.port, os.path.join(self.tls, "ca.pem"), key, key))
        return config

    def run_program(self, *arguments, key=KEY):
        environment = dict(os.environ, STILORA_HOME=self.home.name,
                           STILORA_CONFIG=self.configure(key))
        result = subprocess.run([PROGRAM, *arguments], capture_output=True, text=True,
                                env=environment, timeout=240)
        self.outputs.append(result.stdout + result.stderr)
        return result

    def assert_key_nowhere(self):
        for output in self.outputs:
            self.assertNotIn(KEY, output)
        for folder, _, files in os.walk(self.home.name):
            for name in files:
                path = os.path.join(folder, name)
                if name == "config.json" or os.path.islink(path):
                    continue
                with open(path, "rb") as f:
                    self.assertNotIn(KEY.encode(), f.read(), path)

    def test_list_download_status_remove(self):
        listing = self.run_program("list")
        self.assertEqual(listing.returncode, 0, listing.stderr)
        self.assertRegex(listing.stdout, r"(?m)^en-de-v5 +de-en +available +13\.7 MB$")
        self.assertEqual(len(listing.stdout.splitlines()), 40)

        download = self.run_program("download", "en-de-v5")
        self.assertEqual(download.returncode, 0, download.stdout + download.stderr)
        self.assertEqual(download.stdout.splitlines(),
                         ["downloading en-de-v5", "unpacking", "installed en-de-v5"])

        status = self.run_program("status")
        self.assertEqual(status.returncode, 0)
        tree = os.path.join(FIXTURES, "trees", "en-de-v5")
        size = sum(os.path.getsize(os.path.join(tree, name)) for name in os.listdir(tree))
        match = re.fullmatch(r"en-de-v5: installed, qv-transformer-v5, [0-9.]+ MB \((\d+) bytes\)\n",
                             status.stdout)
        self.assertTrue(match, status.stdout)
        self.assertEqual(int(match.group(1)), size)
        listing = self.run_program("list")
        self.assertRegex(listing.stdout, r"(?m)^en-de-v5 +de-en +installed ")

        removal = self.run_program("remove", "en-de-v5")
        self.assertEqual(removal.returncode, 0)
        self.assertEqual(removal.stdout, "removed en-de-v5\n")
        self.assertEqual(self.run_program("status").stdout, "no packs installed\n")
        self.assert_key_nowhere()

    def test_a_wrong_key_is_refused(self):
        download = self.run_program("download", "en-pl-v3", key="wrong-" + "0" * 58)
        self.assertEqual(download.returncode, 1)
        self.assertIn("403", download.stdout)
        self.assertRegex(download.stdout, r"(?m)^failed: ")
        self.assertEqual(self.run_program("status").stdout, "no packs installed\n")
        self.assert_key_nowhere()

    def test_speech_packs(self):
        listing = self.run_program("--speech", "list")
        self.assertEqual(listing.returncode, 0, listing.stderr)
        self.assertRegex(listing.stdout, r"(?m)^asr_en_v1 +en-US +available +11\.1 MB$")
        self.assertEqual(len(listing.stdout.splitlines()), 5)

        download = self.run_program("--speech", "download", "asr_en_v1")
        self.assertEqual(download.returncode, 0, download.stdout + download.stderr)
        self.assertEqual(download.stdout.splitlines(),
                         ["downloading asr_en_v1", "unpacking", "installed asr_en_v1"])
        installed = os.path.join(self.home.name, "apps", "com.quorvex.stilora.ios", "Library",
                                 "Application Support", "ASRPacks", "asr_en_v1")
        with open(os.path.join(FIXTURES, "asr-source.txt")) as f:
            source = f.read().strip()
        diff = subprocess.run(["diff", "-r", source, installed], capture_output=True, text=True)
        self.assertEqual(diff.returncode, 0, diff.stdout + diff.stderr)
        self.assertRegex(self.run_program("--speech", "list").stdout,
                         r"(?m)^asr_en_v1 +en-US +installed ")
        again = self.run_program("--speech", "download", "asr_en_v1")
        self.assertEqual((again.returncode, again.stdout), (1, "asr_en_v1 is installed already\n"))

        removal = self.run_program("--speech", "remove", "asr_en_v1")
        self.assertEqual((removal.returncode, removal.stdout), (0, "removed asr_en_v1\n"))
        self.assertFalse(os.path.exists(installed))
        self.assertEqual(self.run_program("--speech", "download", "asr_xx_v1").returncode, 2)
        self.assert_key_nowhere()

    def test_unknown_names_and_commands(self):
        self.assertEqual(self.run_program("download", "en-xx-v1").returncode, 2)
        self.assertEqual(self.run_program("frobnicate").returncode, 2)


if __name__ == "__main__":
    PROGRAM, SERVER, FIXTURES = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
