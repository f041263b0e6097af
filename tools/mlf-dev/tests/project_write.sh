#!/usr/bin/env bash
# Checks of `picture` and `project-write`: what Python's zipfile reads from a written project
# (order, host system, attributes, fixed time, no extra fields, method per picture format).
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$here/../../../libs/model/tests/fixtures"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

python3 "$fixtures/make_pictures.py" "$dir/pics"
[ "$("$tool" picture "$dir/pics/jfif2.jpg")" = "$(printf 'kind: image/jpeg\nwidth: 640\nheight: 427\ndpi: 71.119995')" ] \
  || fail "picture jfif2"
[ "$("$tool" picture "$dir/pics/intel.tif")" = "$(printf 'kind: TIFF\nwidth: none\nheight: none\ndpi: none')" ] \
  || fail "picture tiff"

printf '{"format_version": 1, "metadata": {"title": "T", "authors": [], "lang": "en"}, "sections": [], "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}}}' > "$dir/book.json"
args=(--modified 2026-10-21T08:00:00Z)
for f in jfif1.jpg phys.png tiny.gif lossy.webp svg1000.svg picture.bmp intel.tif plain.wmf metafile.emf; do
  args+=(--asset "${f//./-}=$dir/pics/$f")
done
"$tool" project-write "$dir/book.json" "$dir/one.mlf" "${args[@]}"
"$tool" project-write "$dir/book.json" "$dir/two.mlf" "${args[@]}"
cmp -s "$dir/one.mlf" "$dir/two.mlf" || fail "two writes differ"

python3 - "$dir/one.mlf" <<'PY' || fail "zipfile check"
import sys, zipfile, json
z = zipfile.ZipFile(sys.argv[1])
infos = z.infolist()
names = [i.filename for i in infos]
expected = ["meta.json", "book.json"] + ["assets/" + n for n in [
    "jfif1-jpg", "phys-png", "tiny-gif", "lossy-webp", "svg1000-svg", "picture-bmp",
    "intel-tif", "plain-wmf", "metafile-emf"]]
assert names == expected, names
stored = {"assets/jfif1-jpg", "assets/phys-png", "assets/tiny-gif", "assets/lossy-webp"}
for i in infos:
    assert i.create_system == 3, (i.filename, i.create_system)
    assert i.external_attr == 0x81A40000, (i.filename, hex(i.external_attr))
    assert i.date_time == (1980, 1, 1, 0, 0, 0), (i.filename, i.date_time)
    assert i.extra == b"", (i.filename, i.extra)
    assert i.comment == b"", i.filename
    want = zipfile.ZIP_STORED if i.filename in stored else zipfile.ZIP_DEFLATED
    assert i.compress_type == want, (i.filename, i.compress_type)
assert z.testzip() is None
meta = json.loads(z.read("meta.json"))
assert meta == {"format_version": 2, "created_with": "Marrowleaf 0.2.0",
                "modified": "2026-10-21T08:00:00Z"}, meta
assert json.loads(z.read("book.json"))["format_version"] == 2
PY

set +e
out="$("$tool" project-write "$dir/book.json" "$dir/bad.mlf" --asset ".x=$dir/pics/tiny.gif" 2>&1)"
status=$?
set -e
[ "$status" -eq 1 ] || fail "bad id: status $status"
[ "$out" = '".x" cannot be used as an image file name in a project' ] || fail "bad id: $out"
[ ! -e "$dir/bad.mlf" ] || fail "bad id wrote a file"
echo ok
