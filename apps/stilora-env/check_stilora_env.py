#!/usr/bin/python3
"""Runs stilora-env as a person would and checks what it prints."""

import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

PROGRAM = None


def run(*arguments, home):
    environment = dict(os.environ, STILORA_HOME=home)
    return subprocess.run([PROGRAM, *arguments], capture_output=True, text=True, env=environment)


class StiloraEnv(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.home.cleanup()

    def test_support_mail(self):
        log = os.path.join(self.home.name, "log.txt")
        with open(log, "w") as f:
            f.write("line\n" * 10)
        result = run("support-mail", "--address", "support@example.org", "--attach", log,
                     home=self.home.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = dict(line.split(": ", 1) for line in result.stdout.splitlines()
                     if not line.startswith("attachment"))
        self.assertTrue(lines["ticket"].isdigit())
        self.assertEqual(lines["subject"], "Scribora - #" + lines["ticket"])
        attachments = [l for l in result.stdout.splitlines() if l.startswith("attachment")]
        self.assertEqual(attachments[0], "attachment: log.txt (application/octet-stream, 50 bytes)")
        self.assertTrue(attachments[-1].startswith("attachment: info (text/plain"))
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(lines["link"]).query)
        self.assertEqual(query["subject"], [lines["subject"]])
        self.assertTrue(query["body"][0].startswith("v"))
        refused = run("support-mail", "--address", "nobody", home=self.home.name)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("no e-mail address", refused.stdout)

    def test_reachability(self):
        result = run("reachability", home=self.home.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(result.stdout.strip(),
                      {"not reachable", "reachable (not cellular)", "reachable (cellular)"})

    def test_device(self):
        for profile, size, pad in (("390x844@3", "large", "no"), ("320x568@2", "small", "no"),
                                   ("375x667@2", "medium", "no"), ("pad-810x1080@2", "large", "yes")):
            result = run("device", "--profile", profile, home=self.home.name)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("size class: " + size, result.stdout)
            self.assertIn("pad: " + pad, result.stdout)
        self.assertEqual(run("device", "--profile", "nothing", home=self.home.name).returncode, 2)
        self.assertEqual(run("unknown", home=self.home.name).returncode, 2)


if __name__ == "__main__":
    PROGRAM = sys.argv[1]
    unittest.main(argv=[sys.argv[0]])
