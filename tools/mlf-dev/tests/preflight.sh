#!/usr/bin/env bash
# mlf-dev metadata-findings and preflight: findings as compact JSON arrays; a written PDF embeds
# every font (pdffonts) and the scan finds nothing; a hand-written PDF with a TrueType font that
# is not embedded is named as pdffonts names it; books, projects and the print target options;
# exit statuses.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/layout" "$dir/bad"
cat >"$dir/good.json" <<'JSON'
{"format_version": 2, "metadata": {"title": "A Book", "authors": ["Ann"], "lang": "en"},
 "sections": [{"kind": "chapter", "title": "One", "blocks": [{"type": "paragraph", "content": [{"type": "text", "text": "Words."}]}]}],
 "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}}}
JSON
cat >"$dir/notes.json" <<'JSON'
{"format_version": 2, "metadata": {"title": " ", "authors": [], "lang": "deutsch", "isbn_ebook": "123"},
 "sections": [{"kind": "chapter", "title": "One", "blocks": [{"type": "paragraph", "content": [{"type": "text", "text": "TODO fix"}]},
   {"type": "image", "asset": "pic.svg", "alt": "", "placement": "bleed"}]}],
 "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}}}
JSON
cat >"$dir/layout/main.typ" <<'TYP'
#set page(width: 152.4mm, height: 228.6mm, margin: 20mm)
#set text(font: "Literata")
Words in the text block, with _italic_ and *bold*.
TYP
fail() { echo "$*" >&2; exit 1; }

[ "$("$tool" metadata-findings "$dir/good.json")" = "[]" ] || fail "a complete book has metadata findings"
meta="$("$tool" metadata-findings "$dir/notes.json")"
codes="$(grep -o '"code":"[A-Z_]*"' <<<"$meta" | tr '\n' ' ')"
[ "$codes" = '"code":"METADATA_MISSING" "code":"METADATA_MISSING" "code":"INVALID_LANGUAGE" "code":"INVALID_ISBN" ' ] ||
  fail "unexpected metadata findings: $meta"

# A written PDF: every font embedded, and the preflight's scan agrees.
"$tool" compile "$dir/layout" --pdf "$dir/book.pdf" >/dev/null
fonts="$(pdffonts "$dir/book.pdf" 2>/dev/null | tail -n +3)"
[ -n "$fonts" ] || fail "no fonts listed"
if awk '{ if ($(NF-4) != "yes") bad = 1 } END { exit !bad }' <<<"$fonts"; then fail "a font is not embedded: $fonts"; fi
out="$("$tool" preflight "$dir/good.json" --layout "$dir/layout" --retailer kdp)"
[[ "$out" == \[* ]] || fail "not an array: $out"
grep -q FONT_NOT_EMBEDDED <<<"$out" && fail "fonts reported in a written PDF: $out"
grep -q '"code":"TOO_FEW_PAGES","retailer":"kdp","pages":1,"min":24' <<<"$out" || fail "no page count finding: $out"
same="$("$tool" preflight "$dir/good.json" --layout "$dir/layout" --retailer kdp --pdf "$dir/book.pdf")"
[ "$same" = "$out" ] || fail "scanning the written PDF differs: $same"

# A PDF with a TrueType font that is not embedded, offsets worked out for its cross-reference.
python3 - "$dir/bare.pdf" <<'PY'
import sys
objs = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    None,
    b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /FirstChar 32 /LastChar 126 /FontDescriptor 6 0 R >>",
    b"<< /Type /FontDescriptor /FontName /ABCDEF+Arial /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>",
]
content = b"BT /F1 12 Tf 20 100 Td (Hello) Tj ET"
objs[3] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
out = b"%PDF-1.4\n"
offsets = []
for i, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for o in offsets:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
bare="$(pdffonts "$dir/bare.pdf" 2>/dev/null | tail -n +3)"
grep -Eq '^ABCDEF\+Arial +TrueType .* no ' <<<"$bare" || fail "pdffonts does not list the font as not embedded: $bare"
out="$("$tool" preflight "$dir/good.json" --layout "$dir/layout" --pdf "$dir/bare.pdf")"
grep -q '"code":"FONT_NOT_EMBEDDED","font":"Arial"' <<<"$out" || fail "the font is not named: $out"

# A project with its pictures and target; --retailer and --bleed set the whole target.
printf '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>' >"$dir/pic.svg"
"$tool" project-write "$dir/notes.json" "$dir/notes.mlf" --asset "pic.svg=$dir/pic.svg" >/dev/null
out="$("$tool" preflight "$dir/notes.mlf" --layout "$dir/layout")"
grep -q '"code":"BLEED_REQUIRED"' <<<"$out" && fail "the project's target has bleed: $out"
grep -q '"code":"MISSING_IMAGE"' <<<"$out" && fail "the project's picture is missing: $out"
grep -q '"code":"MISSING_ALT_TEXT","asset":"pic.svg"' <<<"$out" || fail "no alt text finding: $out"
out="$("$tool" preflight "$dir/notes.mlf" --layout "$dir/layout" --retailer generic)"
grep -q '"code":"BLEED_REQUIRED","pictures":1' <<<"$out" || fail "the target was not replaced: $out"
out="$("$tool" preflight "$dir/notes.json" --layout "$dir/layout")"
grep -q '"code":"MISSING_IMAGE","asset":"pic.svg"' <<<"$out" || fail "a book has no pictures: $out"
[ "$(grep -o '"severity":"[a-z]*"' <<<"$out" | uniq | tr '\n' ' ')" = '"severity":"error" "severity":"warning" "severity":"info" ' ] ||
  fail "not sorted by severity: $out"

# A layout the engine gave up on: the finding says so, and a settled one says nothing of it.
mkdir -p "$dir/flipping"
cat >"$dir/flipping/main.typ" <<'TYP'
#set page(width: 152.4mm, height: 228.6mm, margin: 20mm)
#let s = state("flip", false)
#context [#s.final()]
#context s.update(not s.final())
TYP
out="$("$tool" preflight "$dir/good.json" --layout "$dir/flipping")"
grep -q '"severity":"warning","code":"LAYOUT_NOT_SETTLED","message":"The pages did not settle' <<<"$out" ||
  fail "no finding for a layout that did not settle: $out"
out="$("$tool" preflight "$dir/good.json" --layout "$dir/layout")"
grep -q LAYOUT_NOT_SETTLED <<<"$out" && fail "a settled layout is said not to settle: $out"

expect_status() {
  local want="$1"; shift
  local status=0
  "$tool" "$@" >/dev/null 2>&1 || status=$?
  [ "$status" -eq "$want" ] || fail "mlf-dev $*: expected status $want, got $status"
}
printf '#let = 1\n' >"$dir/bad/main.typ"
expect_status 1 preflight "$dir/good.json" --layout "$dir/bad"
expect_status 1 preflight "$dir/missing.json" --layout "$dir/layout"
# Without a layout folder the book is typeset as the print export sets it.
typeset_out="$("$tool" preflight "$dir/good.json" --retailer kdp)" || fail "preflight of a typeset book failed"
python3 -c 'import json, sys; assert isinstance(json.loads(sys.argv[1]), list)' "$typeset_out" ||
  fail "preflight of a typeset book is no JSON array: $typeset_out"

# Pictures as the typesetting places them: a full-bleed picture wider than the page prints the
# page and its bleed, not the width it is scaled to, but a file of its shape needs 300 pixels an
# inch across the whole scaled picture, the part cut off included (3 : 2 on a 6 × 9 in page
# with 3 mm of bleed: 351.9 mm, 4,157 px); a picture spread over inches prints at 1 dpi, never
# 0; one picture without a description, placed twice, is one finding.
python3 - "$dir" <<'PY'
import json, struct, sys, zlib
def png(w, h):
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + b"\x80\x20\x20" * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
open(sys.argv[1] + "/wide.png", "wb").write(png(300, 200))
open(sys.argv[1] + "/dot.png", "wb").write(png(2, 1))
words = lambda n: {"type": "paragraph", "content": [{"type": "text", "text": "Words in the text. " * n}]}
book = {"format_version": 2, "metadata": {"title": "Pictures", "authors": ["Ann"], "lang": "en"},
        "sections": [{"kind": "chapter", "title": "One", "blocks": [
            words(20), {"type": "image", "asset": "dot.png", "width": 100}, words(20),
            {"type": "image", "asset": "dot.png", "alt": " "}, words(20),
            {"type": "image", "asset": "wide.png", "alt": "A wide view", "placement": "bleed"}, words(20)]}],
        "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}}}
json.dump(book, open(sys.argv[1] + "/pictures.json", "w"))
PY
out="$("$tool" preflight "$dir/pictures.json" --asset "dot.png=$dir/dot.png" --asset "wide.png=$dir/wide.png" --bleed)"
python3 - "$out" <<'PY' || fail "picture findings: $out"
import json, sys
found = json.loads(sys.argv[1])
low = {f["asset"]: f for f in found if f["code"] == "IMAGE_RESOLUTION"}
assert 152.4 <= low["wide.png"]["width_mm"] <= 152.4 + 2 * 3.175 + 0.01, low["wide.png"]
assert low["wide.png"]["dpi"] == 22, low["wide.png"]
assert abs(low["wide.png"]["needed_px"] - 4160) <= 0.03 * 4160, low["wide.png"]
assert low["dot.png"]["dpi"] == 1, low["dot.png"]
# The words of a full-bleed picture name the width its pixels are counted across and ask for no
# smaller picture; a picture of the text still names its width and may be set smaller.
import re
wide = low["wide.png"]
named = re.search(r"scaled to cover the page, to (\d+) mm", wide["message"])
assert wide["bleed"] and named, wide
assert abs(int(named.group(1)) - wide["needed_px"] * 25.4 / 300) <= 0.03 * wide["needed_px"] * 25.4 / 300, wide
assert "smaller" not in wide["message"], wide
dot = low["dot.png"]
assert not dot["bleed"] and re.search(r"prints \d+ mm \(", dot["message"]) and "make the picture smaller" in dot["message"], dot
assert [f["asset"] for f in found if f["code"] == "MISSING_ALT_TEXT"] == ["dot.png"], found
PY
expect_status 1 metadata-findings "$dir/missing.json"
expect_status 2 preflight "$dir/good.json" --layout "$dir/layout" --retailer amazon
expect_status 2 preflight --layout "$dir/layout"
expect_status 2 metadata-findings
