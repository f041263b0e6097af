#!/usr/bin/env bash
# Checks of `mlf-dev jobs --stub`: the order of a preview's events (quick document, then the
# final one), page bytes in straight RGBA, a page fetch, exports, e-book pictures and the stop.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

book() {  # book FILE TITLE SECTIONS_JSON [COVER]
  printf '{"format_version": 2, "metadata": {"title": "%s", "authors": [], "lang": "en"%s}, "sections": %s, "style": {"theme": "classic", "trim": {"width_mm": 100, "height_mm": 150}, "params": {}}}' \
    "$2" "${4:+, \"cover\": \"$4\"}" "$3" > "$1"
}
chapter='{"kind": "chapter", "numbering": {"type": "auto"}, "blocks": [{"type": "scene-break"}, {"type": "scene-break"}]}'
book "$dir/two.json" "Two" "[$chapter, {\"kind\": \"chapter\", \"numbering\": {\"type\": \"auto\"}, \"blocks\": []}]"
book "$dir/gate.json" "stub:gate:g" "[$chapter]"
book "$dir/cover.json" "Pictures" "[$chapter]" "c.png"
printf 'png' > "$dir/good.png"
printf 'bad bytes' > "$dir/bad.png"
printf 'bad cover' > "$dir/c.png"

cat > "$dir/script.json" <<JSON
[{"submit": "preview", "book": "$dir/two.json", "pages": [2, 0, 2], "scale": 0.5},
 {"wait": "idle"},
 {"summary": null},
 {"page": {"doc": "DOC", "index": 0, "scale": 0.5}, "out": "$dir/page.bin"},
 {"page": {"doc": "DOC", "index": 0, "scale": 1.5}},
 {"submit": "export-pdf", "book": "$dir/two.json", "path": "$dir/two.pdf"},
 {"submit": "export-epub", "book": "$dir/cover.json", "assets": ["good.png=$dir/good.png", "bad.png=$dir/bad.png", "c.png=$dir/c.png"], "path": "$dir/b.epub"},
 {"wait": "idle"},
 {"submit": "export-pdf", "book": "$dir/gate.json", "path": "$dir/gate.pdf"},
 {"wait": 4},
 {"submit": "preview", "book": "$dir/two.json", "pages": [0]},
 {"submit": "export-pdf", "book": "$dir/two.json", "path": "$dir/late.pdf"},
 {"submit": "preflight", "book": "$dir/two.json"},
 {"stop": null}]
JSON
# The final document's id is what `identity` prints for the book.
doc="$("$tool" identity "$dir/two.json")"
sed -i "s/DOC/$doc/" "$dir/script.json"
"$tool" jobs "$dir/script.json" --stub > "$dir/out.jsonl" || fail "jobs exited with $?"

python3 - "$dir" "$doc" <<'PY' || fail "event check"
import json, sys, struct
d, doc = sys.argv[1], sys.argv[2]
lines = [json.loads(l) for l in open(f"{d}/out.jsonl")]
events = [l for l in lines if "kind" in l]
answers = {l["step"]: l for l in lines if "step" in l}
def of(job):
    return [(e["kind"], e.get("step") or e.get("task") or e.get("reason") or e.get("index") or e.get("provisional")) for e in events if e["job"] == job]
assert of(1) == [("queued", "preview"), ("started", "preview"), ("progress", "typesetting"), ("rendered", True),
                 ("progress", "pages"), ("page", 2), ("page", None), ("progress", "typesetting"),
                 ("rendered", False), ("progress", "pages"), ("page", 2), ("page", None), ("done", None)], of(1)
rendered = [e for e in events if e["kind"] == "rendered"]
assert rendered[1]["doc"] == doc and rendered[0]["doc"] != doc, rendered
assert rendered[1]["labels"] == ["1", "2", "3"] and rendered[1]["page_count"] == 3
assert list(rendered[1]) == ["kind", "job", "doc", "page_count", "labels", "outline", "warnings", "images", "provisional"]
assert answers[2]["answer"]["doc"] == doc
assert answers[3]["answer"] == {"width": 142, "height": 213}, answers[3]
assert answers[4]["error"]["code"] == "page-not-cached", answers[4]
raw = open(f"{d}/page.bin", "rb").read()
w, h = struct.unpack("<II", raw[:8])
assert (w, h) == (142, 213) and len(raw) == 8 + w * h * 4
assert raw[8:12] == bytes([128, 43, 213, 66]), raw[8:12]
# The export right after the preview typesets nothing.
assert ("progress", "typesetting") not in of(2), of(2)
assert open(f"{d}/two.pdf").read() == "%PDF-stub 3 pages\n"
assert open(f"{d}/b.epub").read() == "pictures: good.png c.png\n"
# Stop: waiting jobs skipped in ascending order, then the running export ends as usual.
shut = [e["job"] for e in events if e.get("reason") == "shutdown"]
assert shut == [5, 6, 7], shut
assert [e["kind"] for e in events if e["job"] == 4][-1] == "done"
PY
echo ok
