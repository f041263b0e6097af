#!/usr/bin/env bash
# Notes the engine sets apart from their marks: in the book notes_book.py writes, one pass of
# generated sources shows the engine's own placing (some notes at the foot of the page before
# their marks, in page-quality's misplaced-note figure); the typesetting run moves those marks'
# lines on to their notes, so the sources it keeps and the book make-book writes have none.
set -euo pipefail
tool="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "notes_apart.sh: $*" >&2; exit 1; }

python3 "$here/notes_book.py" "$dir/notes.md"
"$tool" import "$dir/notes.md" | python3 -c 'import json, sys; json.dump(json.load(sys.stdin)["book"], sys.stdout)' > "$dir/book.json"

misplaced() {  # SOURCE-DIR: the figure's count, the list on stderr
  "$tool" page-quality "$1" | python3 -c '
import json, sys
figure = json.load(sys.stdin)["misplaced_notes"]
for n in figure["notes"]:
    print("note %(mark)s: mark on page index %(mark_page)d, text on %(entry_page)d" % n, file=sys.stderr)
print(figure["count"])'
}

"$tool" generate "$dir/book.json" --out "$dir/one-pass" > /dev/null
[ "$(misplaced "$dir/one-pass" 2>/dev/null)" -ge 1 ] || fail "the book no longer shows the engine's fault"

"$tool" typeset "$dir/book.json" --sources "$dir/run" > "$dir/run.json"
python3 -c 'import json, sys; json.dump(json.load(open(sys.argv[1]))["setup"], sys.stdout)' "$dir/run.json" > "$dir/run/setup.json"
[ "$(misplaced "$dir/run")" -eq 0 ] || fail "the run left notes apart from their marks"

"$tool" make-book "$dir/notes.md" --out "$dir/out" > "$dir/make-book.out"
grep -q 'apart from' "$dir/make-book.out" && fail "make-book: $(cat "$dir/make-book.out")"
grep -q 'but its mark is on page' "$dir/make-book.out" && fail "make-book: $(cat "$dir/make-book.out")"
echo "notes_apart.sh: ok"
