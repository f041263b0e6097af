#!/usr/bin/env bash
# mlf-dev compile: a folder using the wrap and drop-capital packages and the own fonts compiles
# through the book world; its PDF embeds every font and is tagged; the walk and PNG work; a
# source error gives its place and exit status 1.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/book/assets" "$dir/bad"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="150"><rect width="100" height="150" fill="#48a"/></svg>' >"$dir/book/assets/pic.svg"
cat >"$dir/book/main.typ" <<'TYP'
#import "@marrowleaf/wrap:0.2.0": beside
#import "@marrowleaf/dropcap:0.1.0": dropcap
#set page(width: 400pt, height: 500pt, margin: 20pt)
#set par(justify: true)
#set text(font: "EB Garamond")
#dropcap(height: 3, gap: 0.15em)[T][he first words, with a dropped initial. #lorem(60)]

#beside(read("/assets/pic.svg", encoding: none), "A picture", [A caption], [#lorem(150)],
  text-width: 360pt, text-height: 460pt, text-bottom: 480pt)

#text(font: "Source Sans 3", weight: "semibold")[Sans] #text(font: "Literata", style: "italic")[Literata]
TYP
out="$("$tool" compile "$dir/book" --pdf "$dir/book.pdf" --png "0:1:$dir/page.png")"
[[ "$out" == pages:* ]] || { echo "unexpected output: $out" >&2; exit 1; }
pdfinfo "$dir/book.pdf" 2>/dev/null | grep -q '^Tagged: *yes' || { echo "PDF not tagged" >&2; exit 1; }
fonts="$(pdffonts "$dir/book.pdf" 2>/dev/null | tail -n +3)"
[ -n "$fonts" ] || { echo "no fonts listed" >&2; exit 1; }
if echo "$fonts" | awk '{ if ($(NF-4) != "yes") bad = 1 } END { exit !bad }'; then
  echo "a font is not embedded: $fonts" >&2; exit 1
fi
[ "$(head -c 8 "$dir/page.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "no PNG" >&2; exit 1; }
"$tool" compile "$dir/book" --walk 0 | grep -q '"kind": "image"' || { echo "walk has no image" >&2; exit 1; }

printf 'Fine.\n#let = 1\n' >"$dir/bad/main.typ"
status=0
err="$("$tool" compile "$dir/bad" 2>&1 >/dev/null)" || status=$?
[ "$status" -eq 1 ] || { echo "expected status 1, got $status" >&2; exit 1; }
[[ "$err" == main.typ:2:* ]] || { echo "unexpected diagnostics: $err" >&2; exit 1; }
