#!/usr/bin/env bash
# The generator's files pass pngcheck, have the @2x and @3x sizes, and two
# runs give identical bytes.
set -euo pipefail
gen=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" "$work/a"
"$gen" "$work/b"
diff -r "$work/a" "$work/b" > /dev/null || { echo "two runs differ"; exit 1; }
count=0
for file in "$work"/a/*@2x.png; do
  pngcheck -q "$file"
  name=${file%@2x.png}
  pngcheck -q "$name@3x.png"
  read -r w2 h2 < <(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print(*struct.unpack('>II', d[16:24]))" "$file")
  read -r w3 h3 < <(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print(*struct.unpack('>II', d[16:24]))" "$name@3x.png")
  # Both are the same size in points.
  [[ $((w2 * 3)) -eq $((w3 * 2)) && $((h2 * 3)) -eq $((h3 * 2)) ]] || { echo "sizes of $name differ"; exit 1; }
  [[ -f "$name.json" ]] || { echo "no sidecar for $name"; exit 1; }
  count=$((count + 1))
done
for icon in icn_globe icn_shift icn_shift_pressed icn_shift_locked icn_delete icn_emoji; do
  read -r w h < <(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print(*struct.unpack('>II', d[16:24]))" "$work/a/$icon@2x.png")
  [[ $w -eq 64 && $h -eq 64 ]] || { echo "$icon is not 32 points"; exit 1; }
done
echo "keyimages: $count images checked"
