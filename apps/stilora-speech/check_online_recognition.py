#!/usr/bin/python3
"""stilora-speech recognize --service online against the fake recognition
server on 127.0.0.1, over TLS with a certificate authority made for the test
and named by an override configuration with dummy credentials.

Usage: check_online_recognition.py <stilora-speech> <speech fixtures> <fake server>
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest
import wave

PROGRAM = FIXTURES = SERVER = None
DUMMY_ID = "dummy-asr-id-5c0e"
DUMMY_KEY = "dummy-asr-key-91f3"


def run(*command, cwd):
    subprocess.run(command, cwd=cwd, check=True, capture_output=True)


def certificates(folder):
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
        "-out", "ca.pem", "-days", "1", "-subj", "/CN=Recognition Test CA", cwd=folder)
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key",
        "-out", "server.csr", "-subj", "/CN=127.0.0.1", cwd=folder)
    with open(os.path.join(folder, "san.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "1", "-extfile", "san.ext", cwd=folder)


class OnlineRecognition(unittest.TestCase):
    def test_recognises_the_phrase(self):
        with tempfile.TemporaryDirectory() as scratch:
            certificates(scratch)
            record = os.path.join(scratch, "record.json")
            server = subprocess.Popen(["/usr/bin/python3", SERVER, os.path.join(scratch, "server.pem"),
                                       os.path.join(scratch, "server.key"), record],
                                      stdout=subprocess.PIPE, text=True)
            port = int(server.stdout.readline())
            home = os.path.join(scratch, "home")
            config = os.path.join(scratch, "config.json")
            with open(config, "w") as f:
                json.dump({"speechRecognition": {"host": "127.0.0.1"},
                           "net": {"caFile": os.path.join(scratch, "ca.pem")},
                           "global": {"speechAsrApiId": DUMMY_ID, "speechAsrApiKey": DUMMY_KEY}}, f)
            phrase = os.path.join(FIXTURES, "phrase-16k-s16.wav")
            result = subprocess.run(
                [PROGRAM, "recognize", "--service", "online", "--input", "wav:" + phrase,
                 "--port", str(port)],
                capture_output=True, text=True, timeout=300,
                env=dict(os.environ, STILORA_HOME=home, STILORA_CONFIG=config))
            server.wait(timeout=60)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            lines = result.stdout.splitlines()
            self.assertEqual(lines.count("started"), 1, lines)
            # However the socket groups the pieces, what is printed follows the
            # server's order (each result is reported again after every piece)
            # and ends with the final one.
            order = ["transcription hello 0.610", "transcription hello world 0.700",
                     "transcription hello world 0.875"]
            transcriptions = [line for line in lines if line.startswith("transcription ")]
            self.assertTrue(transcriptions, lines)
            positions = [order.index(line) for line in transcriptions]
            self.assertEqual(positions, sorted(positions), transcriptions)
            self.assertEqual(transcriptions[-1], order[-1])
            completions = [line for line in lines if line.startswith("complete ")]
            self.assertEqual(completions, ["complete hello world 0.875 translation=hallo Welt"])

            with open(record) as f:
                seen = json.load(f)
            self.assertTrue(seen["ok"], seen["problems"])
            self.assertTrue(all(0 < size <= 3000 for size in seen["audioParts"]), seen)
            with wave.open(phrase) as w:
                samples = w.getnframes()
            self.assertLessEqual(abs(seen["audioBytes"] // 2 - samples), 1, seen["audioBytes"])

            for secret in (DUMMY_ID, DUMMY_KEY):
                self.assertNotIn(secret, result.stdout + result.stderr)
                for folder, _, files in os.walk(home):
                    for name in files:
                        with open(os.path.join(folder, name), "rb") as f:
                            self.assertNotIn(secret.encode(), f.read(), name)


if __name__ == "__main__":
    PROGRAM, FIXTURES, SERVER = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
