#!/usr/bin/python3
"""Runs stilora-tts as a person would and checks what it prints.

Usage: check_stilora_tts.py <stilora-tts> <speech fixtures> <fake speech server>
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = FIXTURES = SERVER = None
SALT = "DUMMY-SALT-5150-never-shown"


def openssl(*arguments, cwd):
    subprocess.run(["openssl", *arguments], cwd=cwd, check=True, capture_output=True)


def make_certificates(folder):
    """A throw-away CA and a certificate for 127.0.0.1 signed by it."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
            "ca.pem", "-days", "2", "-subj", "/CN=stilora-tts test CA", "-addext",
            "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
            cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
            "server.csr", "-subj", "/CN=127.0.0.1", cwd=folder)
    with open(os.path.join(folder, "ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext", cwd=folder)


class StiloraTts(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.home = os.path.join(self.scratch.name, "home")
        os.makedirs(self.home)
        self.config = os.path.join(self.scratch.name, "config.json")
        self.write_config({"audio": {"output": "null"}})

    def tearDown(self):
        self.scratch.cleanup()

    def write_config(self, entries):
        with open(self.config, "w") as f:
            json.dump(entries, f)

    def run_program(self, *arguments):
        environment = dict(os.environ, STILORA_HOME=self.home, STILORA_CONFIG=self.config)
        return subprocess.run([PROGRAM, *arguments], capture_output=True, text=True,
                              env=environment, timeout=300)

    def test_voices(self):
        result = self.run_program("voices")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = [line.split("\t") for line in result.stdout.splitlines()]
        self.assertIn(["en-US", "Samantha", "female", "installed",
                       "com.apple.ttsbundle.Samantha-compact"], rows)
        self.assertGreater(len(rows), 40)

    def test_speak_into_a_file(self):
        out = os.path.join(self.scratch.name, "hello.wav")
        result = self.run_program("speak", "--dialect", "en-US", "--out", out, "Hello there")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "download-finished cached=true error=none")
        self.assertEqual(lines[1], "playback-started duration=none")
        self.assertTrue(any(line.startswith("range ") for line in lines))
        self.assertEqual(lines[-1], "playback-finished error=none")
        seconds = float(subprocess.run(["soxi", "-D", out], capture_output=True, text=True,
                                       check=True).stdout)
        self.assertGreater(seconds, 0.5)
        self.assertNotEqual(self.run_program("speak", "--dialect", "xx", "hi").returncode, 0)

    def test_speak_online_then_from_the_cache(self):
        tls = os.path.join(self.scratch.name, "tls")
        os.makedirs(tls)
        make_certificates(tls)
        log = os.path.join(self.scratch.name, "requests.jsonl")
        server = subprocess.Popen(
            [sys.executable, SERVER, "--cert", os.path.join(tls, "server.pem"), "--key",
             os.path.join(tls, "server.key"), "--audio", os.path.join(FIXTURES, "hello.mp3"),
             "--log", log, "--port", "0"], stdout=subprocess.PIPE, text=True)
        try:
            port = int(server.stdout.readline().split()[1])
            self.write_config({"audio": {"output": "null"},
                               "api": {"secureHost": f"127.0.0.1:{port}"},
                               "net": {"caFile": os.path.join(tls, "ca.pem")},
                               "global": {"quorvexTTSChecksumSalt": SALT}})
            outputs = []
            for expected in ("cached=false", "cached=true"):
                result = self.run_program("speak", "--online", "--dialect", "en-US", "Hello")
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = result.stdout.splitlines()
                self.assertEqual(lines[0], f"download-finished {expected} error=none")
                self.assertTrue(lines[1].startswith("playback-started duration="))
                self.assertNotEqual(lines[1], "playback-started duration=none")
                self.assertEqual(lines[-1], "playback-finished error=none")
                outputs.append(result.stdout + result.stderr)
            with open(log) as f:
                self.assertEqual(sum(1 for line in f if '"path"' in line), 1)
        finally:
            server.terminate()
            server.wait()
        # The salt is in the configuration only: never printed, never stored.
        for text in outputs:
            self.assertNotIn(SALT, text)
        for folder, _, names in os.walk(self.home):
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertNotIn(SALT.encode(), f.read(), os.path.join(folder, name))


if __name__ == "__main__":
    PROGRAM, FIXTURES, SERVER = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
