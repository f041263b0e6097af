#!/usr/bin/env bash
# Command-line checks of a PNG whose colour profile inflates far beyond its budget: the print
# preflight finds nothing wrong with the picture (it keeps its pixels) and the e-book carries
# it without the profile.
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "picture_profile.sh: $*" >&2; exit 1; }

python3 "$here/profile_png.py" "$dir/profiled.png" $((64 << 20))
python3 - "$dir" <<'PY'
import json, sys
book = {"format_version": 2,
        "metadata": {"title": "Colours", "authors": ["Ann Writer"], "lang": "en"},
        "sections": [{"kind": "chapter", "title": "One", "numbering": {"type": "auto"},
                      "blocks": [{"type": "paragraph", "content": [{"type": "text", "text": "Before."}]},
                                 {"type": "image", "asset": "profiled.png", "alt": "Grey"}]}],
        "style": {"theme": "classic", "trim": {"width_mm": 127, "height_mm": 203.2}, "params": {}}}
json.dump(book, open(f"{sys.argv[1]}/book.json", "w"))
PY
assets=(--asset "profiled.png=$dir/profiled.png")
"$tool" preflight "$dir/book.json" "${assets[@]}" > "$dir/preflight.json"
! grep -q DAMAGED_IMAGE "$dir/preflight.json" || fail "preflight: $(cat "$dir/preflight.json")"
"$tool" epub "$dir/book.json" "${assets[@]}" --out "$dir/book.epub" --modified 2026-10-21T08:00:00Z > "$dir/out.json"
grep -q '"pictures":\["images/profiled.png"\]' "$dir/out.json" || fail "pictures: $(cat "$dir/out.json")"
python3 - "$dir/book.epub" "$dir/profiled.png" <<'PY' || fail "the e-book's picture"
import sys, zipfile
png = zipfile.ZipFile(sys.argv[1]).read("OEBPS/images/profiled.png")
given = open(sys.argv[2], "rb").read()
assert b"iCCP" not in png and b"IDAT" in png and png[:33] == given[:33], png[:80]
PY
echo "picture_profile.sh: ok"
