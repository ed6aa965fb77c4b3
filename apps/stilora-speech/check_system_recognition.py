#!/usr/bin/python3
"""stilora-speech recognize --service system|chain with the system recognizer
over the installed US English model: the spoken commands of the fixtures,
recognised through a grammar of exactly these commands.

Usage: check_system_recognition.py <stilora-speech> <speech fixtures>
"""

import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import unittest

PROGRAM = FIXTURES = None
COMPLETE = re.compile(r"^complete (.*) (\d+\.\d+) translation=(.*)$")


def commands():
    with open(os.path.join(FIXTURES, "recognition.json")) as f:
        return json.load(f)


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SystemRecognition(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.home = os.path.join(self.scratch.name, "home")

    def tearDown(self):
        self.scratch.cleanup()

    def recognize(self, service, wav, entries, *extra):
        config = os.path.join(self.scratch.name, "config.json")
        with open(config, "w") as f:
            json.dump(entries, f)
        return subprocess.run(
            [PROGRAM, "recognize", "--service", service, "--input", "wav:" + wav, *extra],
            capture_output=True, text=True, timeout=300,
            env=dict(os.environ, STILORA_HOME=self.home, STILORA_CONFIG=config))

    def final_text(self, result):
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        lines = result.stdout.splitlines()
        self.assertFalse([line for line in lines if line.startswith("error")], lines)
        completions = [COMPLETE.match(line) for line in lines if line.startswith("complete ")]
        self.assertEqual(len(completions), 1, lines)
        self.assertTrue(completions[0], lines)
        return completions[0].group(1)

    def grammar(self):
        return {"systemRecognition": {"grammar": os.path.join(FIXTURES, "recognition.gram")}}

    def test_grammar_gives_the_commands_at_any_format(self):
        exact = 0
        for name, words in sorted(commands().items()):
            with self.subTest(name=name):
                text = self.final_text(
                    self.recognize("system", os.path.join(FIXTURES, name), self.grammar()))
                exact += text == words
                stereo = name[:-len(".wav")] + "-48k-stereo.wav"
                self.assertEqual(self.final_text(
                    self.recognize("system", os.path.join(FIXTURES, stereo), self.grammar())), text)
        self.assertGreaterEqual(exact, 4)

    def test_without_a_model_the_dialect_is_not_supported(self):
        result = self.recognize(
            "system", os.path.join(FIXTURES, "recognition-hello-world.wav"),
            {"systemRecognition": {"acousticModel": "/nonexistent/en-us"}})
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("SpeechRecognitionServiceError 2", result.stderr)
        self.assertEqual(result.stdout, "")

    def test_chain_falls_back_to_the_system_when_the_online_host_is_down(self):
        entries = self.grammar()
        entries["speechRecognition"] = {"host": "127.0.0.1", "connectTimeout": 5}
        result = self.recognize("chain", os.path.join(FIXTURES, "recognition-hello-world.wav"),
                                entries, "--port", str(closed_port()))
        # The online service's failure is absorbed: only the completion shows.
        self.assertEqual(self.final_text(result), "hello world")


if __name__ == "__main__":
    PROGRAM, FIXTURES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
