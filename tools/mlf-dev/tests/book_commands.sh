#!/usr/bin/env bash
# Checks of the book commands: book-new, book-roundtrip (with the reader's message on
# failure) and plain-text.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" book-new --title T > "$dir/new.json"
printf '{\n  "format_version": 2,\n  "metadata": {\n    "title": "T",\n    "authors": [],\n    "lang": "en"\n  },\n  "sections": [],\n  "style": {\n    "theme": "classic",\n    "trim": {\n      "width_mm": 152.4,\n      "height_mm": 228.6\n    },\n    "params": {}\n  }\n}' \
  | cmp -s - "$dir/new.json" || fail "book-new"
"$tool" book-new --title 'Der "Titel"' --lang de | grep -q '"title": "Der \\"Titel\\"",' || fail "book-new title"
"$tool" book-new --title T --lang de | grep -q '"lang": "de"' || fail "book-new lang"

"$tool" book-roundtrip "$dir/new.json" | cmp -s - "$dir/new.json" || fail "book-roundtrip new"

cat > "$dir/book.json" <<'JSON'
{"zeta": 1, "format_version": 2, "style": {"trim": [6, 9], "theme": "t"},
 "metadata": {"title": "T", "authors": [], "lang": "en"},
 "sections": [{"kind": "chapter", "blocks": [
   {"type": "paragraph", "content": [{"type": "text", "text": "a"}, {"type": "line-break"},
     {"type": "strong", "content": [{"type": "text", "text": "b"}]},
     {"type": "footnote", "blocks": [{"type": "paragraph", "content": [{"type": "text", "text": "note"}]}]}]},
   {"type": "scene-break"},
   {"type": "block-quote", "blocks": [{"type": 0, "content": [["text", "quoted"]]}]}]}]}
JSON
"$tool" book-roundtrip "$dir/book.json" > "$dir/round.json"
grep -q '"width_mm": 6.0' "$dir/round.json" || fail "book-roundtrip trim"
tail -c 18 "$dir/round.json" | grep -q '"zeta": 1' || fail "book-roundtrip extra last"
"$tool" book-roundtrip "$dir/round.json" | cmp -s - "$dir/round.json" || fail "book-roundtrip stable"

[ "$("$tool" plain-text "$dir/book.json")" = "$(printf 'a b\n\nquoted')" ] || fail "plain-text"

printf '{"format_version": 2}' > "$dir/bad.json"
set +e
out="$("$tool" book-roundtrip "$dir/bad.json" 2>&1 >/dev/null)"
status=$?
set -e
[ "$status" -eq 1 ] || fail "book-roundtrip bad: status $status"
[ "$out" = 'missing field `metadata`' ] || fail "book-roundtrip bad: $out"

set +e
"$tool" book-new >/dev/null 2>&1
status=$?
set -e
[ "$status" -eq 2 ] || fail "book-new without title: status $status"
