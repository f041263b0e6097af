#!/usr/bin/env bash
# mlf-dev layout: every view's key is printed; --lines gives one page's lines; a page set with
# bleed has its TrimBox inside the bleed in the PDF while the views measure from the trim; bad
# pages, folders that do not compile and bad usage give their exit statuses.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/book" "$dir/bleed" "$dir/bad"
cat >"$dir/book/main.typ" <<'TYP'
#set page(width: 200pt, height: 300pt, margin: 0pt)
#set text(top-edge: "baseline", bottom-edge: "baseline", size: 10pt)
#place(dx: 20pt, dy: 100pt)[a line of information infor#"\u{ad}"]
#metadata((at: (0, 1), placement: "page")) <vellar-image>
#place(dx: 20pt, dy: 200pt, image(bytes(range(200).map(_ => 100)), format: (encoding: "luma8", width: 20, height: 10), width: 40pt))
TYP
out="$("$tool" layout "$dir/book")"
for key in pages page_labels contents_pages has_text tables page_end_words pages_ending_on_hyphen \
  hyphen_runs table_overlaps pictures extents; do
  grep -q "^  \"$key\": " <<<"$out" || { echo "key $key missing: $out" >&2; exit 1; }
done
grep -q '"context": "information infor"' <<<"$out" || { echo "no page-end word: $out" >&2; exit 1; }
grep -q '"placement": "page"' <<<"$out" || { echo "no placement note: $out" >&2; exit 1; }
grep -q '"dpi": 36.0' <<<"$out" || { echo "no resolution: $out" >&2; exit 1; }
lines="$("$tool" layout "$dir/book" --lines 0)"
grep -q '"x_start": 20.0' <<<"$lines" || { echo "unexpected lines: $lines" >&2; exit 1; }

cat >"$dir/bleed/main.typ" <<'TYP'
#set page(width: 200pt, height: 300pt, margin: 0pt, bleed: 3.175mm)
#place(dx: 0pt, dy: 0pt, rect(width: 20pt, height: 20pt, fill: black, stroke: none))
TYP
echo '{"width_mm": 70.55555555555556, "height_mm": 105.83333333333333, "bleed": {"size_mm": 3.175, "inside": false}}' \
  >"$dir/setup.json"
"$tool" compile "$dir/bleed" --pdf "$dir/bleed.pdf" >/dev/null
boxes="$(pdfinfo -box "$dir/bleed.pdf" 2>/dev/null)"
grep -Eq '^MediaBox: +0\.00 +0\.00 +218\.00 +318\.00' <<<"$boxes" || { echo "unexpected media box: $boxes" >&2; exit 1; }
grep -Eq '^TrimBox: +9\.00 +9\.00 +209\.00 +309\.00' <<<"$boxes" || { echo "trim box not offset: $boxes" >&2; exit 1; }
extents="$("$tool" layout "$dir/bleed" --setup "$dir/setup.json")"
grep -q '"top_mm": 0.0,' <<<"$extents" || { echo "not measured from the trim: $extents" >&2; exit 1; }
grep -q '"inside_mm": 0.0,' <<<"$extents" || { echo "not measured from the trim: $extents" >&2; exit 1; }

expect_status() {
  local want="$1"; shift
  local status=0
  "$tool" "$@" >/dev/null 2>&1 || status=$?
  [ "$status" -eq "$want" ] || { echo "mlf-dev $*: expected status $want, got $status" >&2; exit 1; }
}
printf 'Fine.\n#let = 1\n' >"$dir/bad/main.typ"
expect_status 1 layout "$dir/book" --lines 1
expect_status 1 layout "$dir/bad"
echo '{"bleed": 3}' >"$dir/bad-setup.json"
expect_status 1 layout "$dir/book" --setup "$dir/bad-setup.json"
expect_status 2 layout "$dir/book" --lines x
expect_status 2 layout
expect_status 2 layout "$dir/book" --frames
