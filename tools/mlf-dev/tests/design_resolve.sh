#!/usr/bin/env bash
# Resolution, upgrade and edit check of a book's design values through the developer tool.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

"$tool" book-new --title T >"$dir/new.json"
python3 - "$dir" <<'PY'
import json, sys, os
d = sys.argv[1]
book = json.load(open(os.path.join(d, "new.json")))
book["style"]["theme"] = "minimal"
book["style"].pop("params_version", None)
book["style"]["params"] = {"chapter-number": "arabic", "margins": 150}
book["sections"] = [{"kind": "chapter", "title": "One", "numbering": {"type": "auto"}, "style": {"opener-image-width": 80}, "blocks": []}]
json.dump(book, open(os.path.join(d, "old.json"), "w"))
PY

out="$("$tool" resolve "$dir/old.json")"
grep -q '"theme": "minimal"' <<<"$out"
grep -q '"chapter-label": "number"' <<<"$out"
grep -q '"kind": "out-of-range"' <<<"$out"
grep -q '"opener-image-width": 60' <<<"$out"

"$tool" upgrade "$dir/old.json" >"$dir/upgraded.json"
grep -q '"chapter-label": "number"' "$dir/upgraded.json"
! grep -q '"chapter-number"' "$dir/upgraded.json"
[ "$("$tool" upgrade "$dir/upgraded.json")" = unchanged ]

[ "$("$tool" check-change "$dir/old.json" margins 200)" = "130.0" ]
[ "$("$tool" check-change "$dir/old.json" opener-image false --section 0)" = "false" ]
set +e
out="$("$tool" check-change "$dir/old.json" folio '"top-outside"' --section 0 2>&1)"; status=$?
set -e
[ "$status" = 1 ] && [ "$out" = "not at this scope" ]
echo ok
