#!/usr/bin/env bash
# The page check over a small set of books (page_check.py): English and German, four themes, one
# and two columns, two trims, with notes, pictures, tables and emphasis inside words, typeset as
# the export typesets them. Fails on any text drawn over other text, text past the trim or note
# standing on another page than its mark.
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/page_check.py" "$tool" "$work"
