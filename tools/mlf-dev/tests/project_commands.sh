#!/usr/bin/env bash
# Checks of `project-open`, `project-save`, `identity` and `json-size`: a save opened again,
# the identity vectors of the new book, errors of damaged archives, measured sizes.
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$here/../../../libs/model/tests/fixtures"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '{"format_version": 2, "metadata": {"title": "T", "authors": [], "lang": "en"}, "sections": [], "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}}}' > "$dir/book.json"
[ "$("$tool" identity "$dir/book.json")" = "ec3e2dd4dc62fc16" ] || fail "identity"
[ "$("$tool" identity "$dir/book.json" --bleed)" = "3465a26ddd10426a" ] || fail "identity bleed"
[ "$("$tool" identity "$dir/book.json" --retailer kdp)" = "993dee7ddacca497" ] || fail "identity kdp"

python3 "$fixtures/make_pictures.py" "$dir/pics"
echo "stale" > "$dir/saved.mlf.autosave"
"$tool" project-save "$dir/book.json" "$dir/saved.mlf" --asset "cover=$dir/pics/jfif2.jpg" --retailer bod --bleed >/dev/null
[ ! -e "$dir/saved.mlf.autosave" ] || fail "autosave copy left"
[ ! -e "$dir/saved.mlf.saving" ] || fail "temporary file left"
"$tool" project-open "$dir/saved.mlf" > "$dir/summary.json"
python3 - "$dir/summary.json" <<'PY' || fail "project-open summary"
import json, sys
s = json.load(open(sys.argv[1]))
assert s["title"] == "T" and s["sections"] == 0, s
assert s["assets"] == [{"id": "cover", "media_type": "image/jpeg", "bytes": s["assets"][0]["bytes"],
                        "width_px": 640, "height_px": 427, "dpi": 71.119995}], s["assets"]
assert s["meta"]["created_with"] == "Marrowleaf 0.2.0" and len(s["meta"]["modified"]) == 20
assert s["print_target"] == {"bleed": True, "retailer": "bod"}, s["print_target"]
PY

python3 "$fixtures/make_projects.py" "$dir/projects"
check_error() {
  set +e
  out="$("$tool" project-open "$dir/projects/$1" 2>&1)"
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "$1: status $status"
  [ "$out" = "$2" ] || fail "$1: $out"
}
check_error not-zip.mlf "the project file is damaged: invalid Zip archive: Could not find EOCD"
check_error encrypted-stray.mlf "the project file is damaged: unsupported Zip archive: Password required to decrypt file"
check_error bad-crc.mlf "Invalid checksum"
check_error empty.mlf "this is not a Marrowleaf project (no book.json inside)"

echo '[]' > "$dir/empty.json"
[ "$("$tool" json-size "$dir/empty.json")" = "2" ] || fail "json-size []"
echo '[{"type":"text","text":"a"}]' > "$dir/run.json"
[ "$("$tool" json-size "$dir/run.json")" = "28" ] || fail "json-size run"
echo '[{"type": "paragraph", "content": [{"type": "text", "text": "a"}]}]' > "$dir/block.json"
[ "$("$tool" json-size "$dir/block.json")" = "$(printf '[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]' | wc -c)" ] \
  || fail "json-size block"
echo ok
