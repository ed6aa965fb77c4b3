#!/bin/sh
# Records the three-utterance conversation, shares it in all three formats
# into an outbox and checks the files with the usual tools.
set -eu
tool=$1
script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export STILORA_HOME="$work/home" LANG=en_US.UTF-8 TZ=UTC
py=/usr/bin/python3
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" record --script "$script" > "$work/id"
grep -q '^x-objectstore://.*/Transcript/p1$' "$work/id" || fail "record printed $(cat "$work/id")"
"$tool" list | grep -q "At the station" || fail "list"

out="$work/out"
"$tool" share --format text --outbox "$out" > "$work/text.out"
"$tool" share --format json --outbox "$out" > "$work/json.out"
"$tool" share --format pdf --outbox "$out" > "$work/pdf.out"

text=$(cat "$work/text.out")
printf 'Saturday, March 14, 2026 at 9:00\342\200\257AM\n\nEnglish (USA): In ten minutes, from <b>platform</b> 3.\nGerman: In zehn Minuten, von Gleis 3.\n\nGerman: Wann f\303\244hrt der n\303\244chste Zug?\nEnglish (USA): When does the next train leave?\n\nEnglish (USA): Safe travels & goodbye!\n\n' > "$work/expected.txt"
cmp -s "$text" "$work/expected.txt" || fail "plain text: $(cat "$text")"

archive=$(cat "$work/json.out")
[ "$(basename "$archive")" = "Transcript.qvx" ] || fail "archive name $archive"
unzip -tq "$archive" > /dev/null || fail "unzip -t"
[ "$(unzip -Z1 "$archive")" = "Transcript/transcript.json" ] || fail "archive entries"
unzip -p "$archive" | $py -c '
import json, sys
d = json.load(sys.stdin)
assert set(d) == {"date_string", "date", "utterances"}, d
assert d["date"] == 1773478800, d["date"]
assert [u["text"] for u in d["utterances"]] == ["In ten minutes, from <b>platform</b> 3.", "Wann fährt der nächste Zug?"], d
' || fail "json"

pdf=$(cat "$work/pdf.out")
case "$(basename "$pdf")" in
  "Transcript Saturday, March 14, 2026 at 9:10"*"AM English (USA) - German.pdf") ;;
  *) fail "pdf name $pdf" ;;
esac
qpdf --check "$pdf" > /dev/null || fail "qpdf"
pdfinfo "$pdf" | grep -q "Page size: *612 x 792 pts (letter)" || fail "page size"
layout=$(pdftotext -layout "$pdf" -)
for line in "Conversation Transcript" "In ten minutes, from <b>platform</b> 3." \
            "Wann fährt der nächste Zug?" "Safe travels & goodbye!" "MADE WITH"; do
  printf '%s' "$layout" | grep -qF "$line" || fail "pdf lacks $line"
done
[ "$(pdfimages -list "$pdf" | grep -c ' image     148    32 ')" = 2 ] || fail "logos"
# The two flags (German, English) beside the two logos.
[ "$(pdfimages -list "$pdf" | awk '$3 == "image"' | wc -l)" = 4 ] || fail "flags: $(pdfimages -list "$pdf")"

# A file where Documents should be: nothing shared, a failure exit.
docs=$(find "$STILORA_HOME/apps" -maxdepth 2 -name Documents -type d)
[ -n "$docs" ] || fail "no Documents folder"
rm -rf "$docs" && echo x > "$docs"
if "$tool" share --format json --outbox "$work/out2" 2> "$work/err"; then fail "json over a file"; fi
grep -q "share failed" "$work/err" || fail "no failure message"
[ ! -e "$work/out2" ] || [ -z "$(ls "$work/out2")" ] || fail "something was shared"
echo ok
