#!/usr/bin/env bash
# Checks of `mlf-dev jobs` with the system's engine: a preview's pages at the rasteriser's size,
# a print preflight with findings in their wire form, a PDF that qpdf accepts and an EPUB whose
# archive is laid out as readers expect; and `mlf-dev epub-options` for the same book.
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "$0")" && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

para='{"type": "paragraph", "content": [{"type": "text", "text": "It was a quiet morning in the valley, and the river ran low."}]}'
chapter() { printf '{"kind": "chapter", "title": "%s", "numbering": {"type": "auto"}, "blocks": [%s, %s]}' "$1" "$para" "$para"; }
printf '{"format_version": 2, "metadata": {"title": "Valley", "authors": ["A. Writer"], "lang": "en"}, "sections": [%s, %s], "style": {"theme": "literary", "trim": {"width_mm": 127, "height_mm": 203.2}, "params": {"figure-frame": "line", "figure-frame-width": 3}}}' \
  "$(chapter One)" "$(chapter Two)" > "$dir/book.json"

cat > "$dir/script.json" <<JSON
[{"submit": "preview", "book": "$dir/book.json", "pages": [0], "scale": 0.5},
 {"wait": "idle"},
 {"page": {"doc": "DOC", "index": 0, "scale": 0.5}, "out": "$dir/page.bin"},
 {"submit": "preflight", "book": "$dir/book.json"},
 {"submit": "export-pdf", "book": "$dir/book.json", "path": "$dir/book.pdf"},
 {"submit": "export-epub", "book": "$dir/book.json", "path": "$dir/book.epub", "kindle": true},
 {"wait": "idle"}]
JSON
doc="$("$tool" identity "$dir/book.json")"
sed -i "s/DOC/$doc/" "$dir/script.json"
"$tool" jobs "$dir/script.json" > "$dir/out.jsonl" || fail "jobs exited with $?"

python3 - "$dir" "$doc" <<'PY' || fail "event check"
import json, sys, struct
d, doc = sys.argv[1], sys.argv[2]
lines = [json.loads(l) for l in open(f"{d}/out.jsonl")]
events = [l for l in lines if "kind" in l]
failed = [e for e in events if e["kind"] == "failed"]
assert not failed, failed
rendered = [e for e in events if e["kind"] == "rendered" and not e["provisional"]]
assert rendered and rendered[-1]["doc"] == doc, rendered
final = rendered[-1]
assert final["page_count"] >= 2 and len(final["labels"]) == final["page_count"], final
assert [o["section"] for o in final["outline"]] == [0, 1], final["outline"]
# 127 × 203.2 mm is 360 × 576 pt: half of that a side.
answer = [l for l in lines if l.get("step") == 2][0]["answer"]
assert answer == {"width": 180, "height": 288}, answer
raw = open(f"{d}/page.bin", "rb").read()
assert struct.unpack("<II", raw[:8]) == (180, 288) and len(raw) == 8 + 180 * 288 * 4
assert raw[8:12] == bytes([255, 255, 255, 255]), raw[8:12]  # the page's white corner
pre = [e for e in events if e["kind"] == "preflight"]
assert len(pre) == 1 and pre[0]["page_count"] == final["page_count"], pre
for f in pre[0]["print"] + pre[0]["epub"]:
    assert f["severity"] in ("info", "warning", "error") and f["code"] and f["message"], f
assert "EPUB_NO_COVER" in [f["code"] for f in pre[0]["epub"]], pre[0]["epub"]
# The preflight's document serves the export: typeset once for both.
export = [e for e in events if e["job"] == 3]
assert ("progress", "typesetting") not in [(e["kind"], e.get("step")) for e in export], export
exported = {e["path"]: e["bytes"] for e in events if e["kind"] == "exported"}
import os
for name in ("book.pdf", "book.epub"):
    assert exported[f"{d}/{name}"] == os.path.getsize(f"{d}/{name}"), exported
PY
qpdf --check "$dir/book.pdf" > "$dir/qpdf.txt" 2>&1 || fail "qpdf: $(cat "$dir/qpdf.txt")"
python3 "$here/epub_check.py" archive "$dir/book.epub" || fail "EPUB archive layout"
python3 - "$dir/book.epub" <<'PY' || fail "EPUB contents"
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
css = [n for n in z.namelist() if n.endswith(".css")]
assert any("border: 0.25em solid;" in z.read(n).decode() for n in css), css
PY

"$tool" epub-options "$dir/book.json" --kindle --modified 2026-10-21T08:00:00Z > "$dir/options.json" ||
  fail "epub-options exited with $?"
python3 - "$dir/options.json" <<'PY' || fail "epub-options check"
import json, sys
o = json.load(open(sys.argv[1]))
assert o["modified"] == "2026-10-21T08:00:00Z" and o["kindle"] is True and o["identifier"] is None, o
assert o["chapter_label"] == 1 and o["rule_length"] is None, o
assert [f["file_name"] for f in o["fonts"]][0] == "LibertinusSerif-Regular.otf", o["fonts"]
assert "border: 0.25em solid;" in o["theme_css"], o["theme_css"][-200:]
assert len(o["section_designs"]) == 2 and len(o["opener_images"]) == 2, o
PY
"$tool" epub-options "$dir/book.json" --modified yesterday 2> /dev/null && fail "a bad time was taken"
echo ok
