#!/usr/bin/env bash
# Two runs of the generator give identical bytes, and an independent reading
# of the same Unicode and CLDR files in Python agrees with every entry.
set -euo pipefail
gen=$1 unicode=$2 cldr=$3 check=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" "$unicode" "$cldr" "$work/a" en de es
"$gen" "$unicode" "$cldr" "$work/b" en de es
diff -r "$work/a" "$work/b" > /dev/null || { echo "two runs differ"; exit 1; }
/usr/bin/python3 "$check" "$unicode" "$cldr" "$work/a"
