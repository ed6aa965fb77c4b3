#!/usr/bin/env python3
"""Reads a JSON list of URLs from the file named by the first argument and
prints, as a JSON list, the path segments of each as urllib.parse splits
and unquotes them (without the empty one before the leading "/")."""

import json
import sys
import urllib.parse

with open(sys.argv[1]) as f:
    urls = json.load(f)
out = []
for url in urls:
    path = urllib.parse.urlsplit(url).path
    out.append([urllib.parse.unquote(segment) for segment in path.split("/")[1:]])
json.dump(out, sys.stdout)
