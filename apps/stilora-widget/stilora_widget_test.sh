#!/bin/sh
# End to end: stilora-widget PROGRAM WIDGET_BUNDLE_DIR
set -eu
program=$1
bundle=$2
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
synonyms=com.quorvex.stilora.ios.widget.synonyms
mistakes=com.quorvex.stilora.ios.widget.commonMistakes

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The bundle's widgets, in order.
"$program" widgets >"$work/widgets.json"
"$python" - "$work/widgets.json" <<'PY' || fail "widgets"
import json, sys
got = json.load(open(sys.argv[1]))
want = [
    {"kind": "com.quorvex.stilora.ios.widget.synonyms", "displayName": "Synonyms",
     "description": "Shows a selection of synonyms for popular words.",
     "families": ["systemSmall", "systemMedium"]},
    {"kind": "com.quorvex.stilora.ios.widget.commonMistakes", "displayName": "Common Mistakes",
     "description": "Displays common mistakes so you can avoid making them.",
     "families": ["systemSmall", "systemMedium"]},
]
assert got == want, got
PY

# A small synonyms timeline: one entry, three synonyms, reloading 45 minutes on.
"$program" timeline --kind $synonyms --family small --interval 45 >"$work/timeline.json"
"$python" - "$work/timeline.json" <<'PY' || fail "synonyms timeline"
import json, sys
from datetime import datetime
t = json.load(open(sys.argv[1]))
assert t["completed"] and len(t["entries"]) == 1, t
entry = t["entries"][0]
assert len(entry["synonyms"]) == 3, entry
assert 1 <= len(entry["word"]) <= 6, entry
parse = lambda s: datetime.fromisoformat(s.replace("Z", "+00:00"))
assert (parse(t["reload"]) - parse(entry["date"])).total_seconds() == 2700, t
PY

# A medium common-mistakes timeline shows a pair of the phrases table.
"$program" timeline --kind $mistakes --family medium --interval 15 >"$work/mistake.json"
query=$("$python" - "$work/mistake.json" <<'PY'
import json, sys
e = json.load(open(sys.argv[1]))["entry"]
quote = lambda s: "'" + s.replace("'", "''") + "'"
print("SELECT count(*) FROM phrases WHERE correct = %s AND wrong = %s;" % (quote(e["correct"]), quote(e["wrong"])))
PY
)
found=$(sqlite3 "$bundle/common-mistakes.sqlite" "$query")
[ "$found" -ge 1 ] || fail "the phrase is not in the phrases table: $query"

# A pad has no widget sizes.
if "$program" render --kind $synonyms --family small --profile pad-810x1080@2 \
    --out "$work/pad.png" 2>/dev/null; then
  fail "a pad profile was drawn"
fi

# Three virtual hours of two placed widgets.
cat >"$work/placed.json" <<'JSON'
[{"id": "s", "kind": "com.quorvex.stilora.ios.widget.synonyms", "family": "small", "intent": {"interval": 15}},
 {"id": "m", "kind": "com.quorvex.stilora.ios.widget.commonMistakes", "family": "medium", "intent": {"interval": 60}}]
JSON
"$program" host --config "$work/placed.json" --out "$work/host" --virtual-time 3h >/dev/null
# Each: a placeholder, a snapshot and the timelines (12 and 3); pictures of
# the placeholder and of each timeline's entry.
lines=$(wc -l <"$work/host/requests.jsonl")
[ "$lines" -eq 19 ] || fail "$lines request lines, not 19"
pictures=$(find "$work/host" -name '*.png' | wc -l)
[ "$pictures" -eq 17 ] || fail "$pictures pictures, not 17"
"$python" - "$work/host/requests.jsonl" <<'PY' || fail "request lines"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
timelines = {w: [l for l in lines if l["widget"] == w and l["request"] == "timeline"] for w in "sm"}
assert len(timelines["s"]) == 12 and len(timelines["m"]) == 3, timelines
assert all(l["completed"] and l["reload"] for l in lines if l["request"] == "timeline")
PY

# Every picture of every widget, family, phone and style.
"$program" render-all --out "$work/all" >/dev/null
count=$(find "$work/all" -name '*.png' | wc -l)
[ "$count" -eq 64 ] || fail "render-all wrote $count pictures, not 64"
for png in "$work"/all/*.png "$work"/host/*.png; do
  pngcheck -q "$png" >/dev/null || fail "pngcheck: $png"
done
"$python" - "$work/all" <<'PY' || fail "picture sizes"
import os, struct, sys
points = {"320x568@2": (141, 292, 2), "375x667@2": (148, 321, 2),
          "390x844@3": (158, 338, 3), "428x926@3": (170, 364, 3)}
for name in os.listdir(sys.argv[1]):
    kind, family, profile, style, content = name[:-4].split("-")
    side, wide, scale = points[profile]
    with open(os.path.join(sys.argv[1], name), "rb") as f:
        width, height = struct.unpack(">II", f.read(24)[16:24])
    want = ((side if family == "small" else wide) * scale, side * scale)
    assert (width, height) == want, (name, width, height, want)
PY
echo "stilora-widget: all checks passed"
