#!/usr/bin/env bash
# Seed inputs of the e-book fuzz target: the fixture books, written into the corpus folder $1.
set -euo pipefail
out="$1"
here="$(dirname "$0")"
cp "$here"/../tests/fixtures/gallery.json "$out"/
python3 - "$here/../tests/fixtures/gallery.json" "$out" <<'PY'
import json, sys
book = json.load(open(sys.argv[1]))
# One seed per section, so that mutations reach each kind of content quickly.
for i, section in enumerate(book["sections"]):
    small = dict(book, sections=[section])
    json.dump(small, open(f"{sys.argv[2]}/section-{i}.json", "w"), ensure_ascii=False)
PY
