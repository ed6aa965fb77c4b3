#!/usr/bin/python3
"""Runs stilora-speech as a person would: recording from an ALSA device
without sound hardware (alsa-lib's file PCM reading a raw file over its null
PCM), and from a device that is not there.

Usage: check_stilora_speech.py <stilora-speech> <speech fixtures>
"""

import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = FIXTURES = None


class StiloraSpeech(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.raw = os.path.join(FIXTURES, "phrase-16k-f32.raw")
        config = os.path.join(self.scratch.name, "asound.conf")
        with open(config, "w") as f:
            f.write('pcm.phrase {\n  type file\n  slave { pcm { type null } }\n'
                    '  file "/dev/null"\n'
                    f'  infile "{self.raw}"\n  format "raw"\n}}\n')
        self.environment = dict(os.environ, ALSA_CONFIG_PATH=config,
                                STILORA_HOME=os.path.join(self.scratch.name, "home"))

    def tearDown(self):
        self.scratch.cleanup()

    def record(self, device, out):
        return subprocess.run([PROGRAM, "record", "--device", device, "--no-feedback",
                               "--seconds", "2", "--out", out],
                              capture_output=True, text=True, env=self.environment, timeout=120)

    def test_records_exactly_what_the_device_gives(self):
        out = os.path.join(self.scratch.name, "x.raw")
        result = self.record("phrase", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("did-start", result.stdout)
        with open(out, "rb") as f:
            recorded = f.read()
        with open(self.raw, "rb") as f:
            expected = f.read(2 * 16000 * 4)
        self.assertEqual(len(recorded), len(expected))
        self.assertEqual(recorded, expected)

    def test_a_device_that_is_not_there(self):
        result = self.record("stilora_no_such_pcm", os.path.join(self.scratch.name, "y.raw"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("-66680 The device assigned to the queue could not be located, or is not "
                      "properly configured.", result.stderr)


if __name__ == "__main__":
    PROGRAM, FIXTURES = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1])
