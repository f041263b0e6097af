#!/usr/bin/env bash
# Command-line checks of `mlf-dev import`: the outcome as JSON, the reader's errors on stderr with
# status 1, bad usage with status 2.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "import.sh: $*" >&2; exit 1; }

printf 'Title: Probe\n\n# Chapter 1\n\nHello *world*.[^a]\n\n[^a]: A note.\n\n![x](gone.png)\n' > "$dir/book.md"
out="$("$tool" import "$dir/book.md")"
grep -q '"title": "Probe"' <<<"$out" || fail "no title in: $out"
grep -q '"kind": "image-missing"' <<<"$out" || fail "no picture warning"
grep -q '"location": 9' <<<"$out" || fail "wrong warning line"
grep -q '"pictures": \[\]' <<<"$out" || fail "pictures not listed"

printf '# A\n\xff\n' > "$dir/bad.md"
printf '   \n\t\n' > "$dir/spaces.md"
printf '<!-- nothing here -->\n' > "$dir/comment.md"
check_error() {
  local file="$1" expected="$2" status=0 err
  err="$("$tool" import "$file" 2>&1 >/dev/null)" || status=$?
  [ "$status" -eq 1 ] || fail "$file: status $status"
  [ "$err" = "$expected" ] || fail "$file: '$err'"
}
check_error "$dir/bad.md" "the Markdown file is not UTF-8 text; save it as UTF-8 and import it again"
check_error "$dir/spaces.md" "the file is empty"
check_error "$dir/comment.md" "the file is empty"
check_error "$dir/notes.txt" "Marrowleaf imports Word documents (.docx) and Markdown files (.md); this is neither"

status=0
"$tool" import 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "usage status $status"
echo "import.sh: ok"
