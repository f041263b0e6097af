#!/usr/bin/env bash
# Command-line checks of `mlf-dev make-book`, the main job behind `scripts/run --book`: import
# warnings in the interface's words after the page count; theme, trim and target applied as the
# interface's design changes, with their checks and warnings; a project as input, whose print
# findings are those of a separate preflight and whose e-book is the window's export; outputs
# named after the whole file name; bad arguments with the problem, the usage and status 2.
set -euo pipefail
tool="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "make_book.sh: $*" >&2; exit 1; }

cat > "$dir/novel.md" <<'EOF'
---
title: The Probe
author: Ida Brenn
series: Probes
---

# Chapter One

A mark without its note[^missing] stays as typed.

# Chapter Two

More text.
EOF
printf 'Some loose words before anything.\n\n# Chapter 1\n\nIt began.\n\n# Chapter 2\n\nIt ended.\n' > "$dir/loose.md"
pandoc -f markdown -t docx -o "$dir/novel.docx" "$dir/loose.md"

# Import warnings: the interface's texts, after the page count, with section and place; a
# manuscript and a Word document of the same name both keep their outputs.
"$tool" make-book "$dir/novel.md" --out "$dir/out" > "$dir/md.out"
"$tool" make-book "$dir/novel.docx" --out "$dir/out" > "$dir/docx.out"
python3 - "$root/web/src/messages/en.json" "$dir/md.out" "$dir/docx.out" <<'PY' || fail "import warnings: $(cat "$dir/md.out" "$dir/docx.out")"
import json, re, sys
m = json.load(open(sys.argv[1]))
def lines(path):
    return open(path, encoding="utf-8").read().splitlines()
def after_pages(out):
    assert re.fullmatch(r"  \d+ pages, theme classic, 152\.4 × 228\.6 mm, \d pass\(es\)", out[1]), out[1]
    return out[2:]
md = after_pages(lines(sys.argv[2]))
want = ["  import warnings: 2",
        "    " + m["manuscript.warning.frontMatterKeyIgnoredNamed"].replace("{key}", "series"),
        "      Line 4 of novel.md",
        "    " + m["manuscript.warning.footnoteMissingNamed"].replace("{label}", "missing"),
        "      Chapter 1 · Line 9 of novel.md"]
assert md[:5] == want, md[:5]
docx = after_pages(lines(sys.argv[3]))
assert "    " + m["manuscript.warning.textBeforeFirstChapter"] in docx, docx
assert "      Other · Paragraph 1 of novel.docx" in docx, docx
PY
# The wording is built into the tool: with the source tree's messages out of its sight (an empty
# folder mounted over them, where the system lets a user do so), it says the same.
if unshare -rm true 2>/dev/null; then
  mkdir "$dir/empty"
  unshare -rm sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$dir/empty" "$root/web/src/messages" \
    "$tool" make-book "$dir/novel.md" --out "$dir/out" > "$dir/md-hidden.out"
  diff "$dir/md.out" "$dir/md-hidden.out" >&2 || fail "the warnings read otherwise without the source tree"
fi
for f in novel.md.pdf novel.md.epub novel.docx.pdf novel.docx.epub; do
  [ -s "$dir/out/$f" ] || fail "no $f: $(ls "$dir/out")"
done
[ ! -e "$dir/out/novel.pdf" ] || fail "an output named after the stem"

# The design options: a preset trim, a retailer with bleed; a trim the theme was not made for
# brings the design's warning, as in the interface.
"$tool" make-book "$dir/novel.md" --theme modern --trim 5X8IN --target kdp --bleed --kindle --out "$dir/kdp" > "$dir/kdp.out"
grep -q '^  [0-9]* pages, theme modern, 5 × 8 in, for kdp, with bleed, ' "$dir/kdp.out" || fail "options: $(cat "$dir/kdp.out")"
grep -q '^EPUB: .*novel.md.epub (for Kindle)$' "$dir/kdp.out" || fail "kindle: $(cat "$dir/kdp.out")"
size="$(pdfinfo "$dir/kdp/novel.md.pdf" 2>/dev/null | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p')"
[ "$size" = "369 594" ] || fail "5 × 8 in with bleed: page size $size"
"$tool" make-book "$dir/novel.md" --trim 210x210mm --out "$dir/square" > "$dir/square.out"
grep -q '^  design warnings: 1$' "$dir/square.out" && grep -q '"kind":"unsupported-trim"' "$dir/square.out" \
  || fail "design warning: $(cat "$dir/square.out")"

# A project keeps its design and target; its print findings are a separate preflight's, and its
# e-book is what the window exports.
cat > "$dir/calls.json" <<EOF
[{"command": "import_manuscript", "args": {"path": "$dir/novel.md"}},
 {"command": "settings_set", "args": {"change": {"theme": "literary", "target": {"retailer": "ingram-spark", "bleed": false}}}},
 {"command": "project_save_as", "args": {"path": "$dir/novel.marrowleaf"}},
 {"command": "export_epub", "args": {"path": "$dir/window.epub", "kindle": false}},
 {"wait": "jobs"}]
EOF
"$tool" calls "$dir/calls.json" > "$dir/calls.out"
grep -q '"waited":true' "$dir/calls.out" || fail "project: $(cat "$dir/calls.out")"
"$tool" make-book "$dir/novel.marrowleaf" --out "$dir/project" > "$dir/project.out"
grep -q '^  [0-9]* pages, theme literary, .*, for ingram-spark, ' "$dir/project.out" || fail "project: $(cat "$dir/project.out")"
! grep -q 'import warnings' "$dir/project.out" || fail "a project has no import warnings"
"$tool" preflight "$dir/novel.marrowleaf" > "$dir/preflight.json"
python3 - "$dir/preflight.json" "$dir/project.out" <<'PY' || fail "print findings differ from a separate preflight"
import json, sys
separate = ["    %s: %s" % (f["severity"], f["message"]) for f in json.load(open(sys.argv[1]))]
out = open(sys.argv[2], encoding="utf-8").read().splitlines()
at = next(i for i, line in enumerate(out) if line.startswith("  print preflight: "))
assert separate, "the fixture should give print findings"
assert out[at] == "  print preflight: %d finding(s)" % len(separate), out[at]
assert out[at + 1:at + 1 + len(separate)] == separate, (out[at + 1:], separate)
PY
python3 "$here/epub_check.py" same "$dir/window.epub" "$dir/project/novel.marrowleaf.epub" \
  || fail "the e-book is not the window's export"

# Bad arguments: the problem and the usage, status 2, nothing written.
while IFS='|' read -r args expected; do
  status=0
  # shellcheck disable=SC2086
  err="$(cd "$dir" && "$tool" make-book $args --out "$dir/bad" 2>&1 >/dev/null)" || status=$?
  [ "$status" -eq 2 ] || fail "$args: status $status"
  grep -qF -- "$expected" <<<"$err" || fail "$args: $err"
  grep -q '^usage: mlf-dev make-book ' <<<"$err" || fail "$args: no usage in $err"
done <<'CASES'
novel.md --trim 40x300|invalid settings: a trim of 40 × 300 mm is not a book size
novel.md --trim 6x10in|--trim 6x10in is neither WxH in millimetres (such as 152.4x228.6) nor a size of 5x8in, 5.25x8in
novel.md --theme fancy|invalid settings: there is no theme `fancy` (themes: classic, literary, minimal, modern)
novel.md --target amazon|--target amazon is not one of kdp, ingram-spark, bod, generic or none
novel.md --thme modern|unknown option --thme
novel.md --theme|--theme needs a value
--bleed|no manuscript or project given
novel.md novel.docx|one manuscript or project at a time, not 2
novel.txt|novel.txt is neither a manuscript (.md, .markdown, .docx) nor a project (.marrowleaf)
CASES
[ ! -e "$dir/bad" ] || fail "a refused run wrote $(ls "$dir/bad")"
echo ok
