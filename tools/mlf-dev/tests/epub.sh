#!/usr/bin/env bash
# Command-line checks of the e-book commands: documents and whole e-books of the fixture books
# (normal and for Kindle) pass the EPUB validator and are well-formed; the archive layout; chapter
# labels; the preflight's JSON; errors on stderr with status 1 and bad usage with status 2.
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
fixtures="$root/libs/epub/tests/fixtures"
novels="$root/libs/import/tests/fixtures"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "epub.sh: $*" >&2; exit 1; }
# The checker is a short-lived Java program: the quick compiler alone and the serial collector
# spare most of the Java runtime's own work at every start.
java_flags="-XX:TieredStopAtLevel=1 -XX:+UseSerialGC"
epubcheck() { java $java_flags -jar /usr/share/java/epubcheck.jar "$@"; }

python3 "$fixtures/make_pictures.py" "$dir/pics"
assets=()
for f in cover plate figure side opener; do assets+=(--asset "$f.png=$dir/pics/$f.png"); done
gallery=("$fixtures/gallery.json" "${assets[@]}" --options "$fixtures/gallery-options.json")

# Documents: every one well-formed and valid on its own.
"$tool" epub-documents "${gallery[@]}" --out "$dir/docs" > "$dir/docs.json"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["documents"][0]["id"]=="cover"; assert d["pictures"][0]["id"]=="cover-image" and d["pictures"][0]["cover"]' "$dir/docs.json" \
  || fail "documents listing: $(cat "$dir/docs.json")"
"$tool" epub-documents "$novels/german-novel.md" --kindle --out "$dir/docs-de" > /dev/null
find "$dir/docs" "$dir/docs-de" -name '*.xhtml' | sort > "$dir/list"
xargs xmllint --noout < "$dir/list" || fail "a document is not well-formed"
xargs -P 3 -I{} sh -c 'java '"$java_flags"' -jar /usr/share/java/epubcheck.jar "$1" -mode xhtml -v 3.0 > "$1.check" 2>&1 || true' _ {} < "$dir/list"
while read -r doc; do
  python3 "$here/epub_check.py" xhtml-report "$doc.check" || fail "$doc: $(cat "$doc.check")"
done < "$dir/list"

# Whole e-books, normal and for Kindle.
check_epub() {
  local name="$1"; shift
  "$tool" epub "$@" --out "$dir/$name.epub" --modified 2026-10-21T08:00:00Z > "$dir/$name.out"
  python3 "$here/epub_check.py" archive "$dir/$name.epub" || fail "$name: archive layout"
  epubcheck "$dir/$name.epub" --json "$dir/$name.report" > /dev/null 2>&1 || true
  python3 "$here/epub_check.py" report "$dir/$name.report" || fail "$name: validator"
}
check_epub gallery "${gallery[@]}"
check_epub gallery-kindle "${gallery[@]}" --kindle
check_epub english "$novels/english-novel.md"
check_epub english-kindle "$novels/english-novel.md" --kindle
check_epub german "$novels/german-novel.md"
grep -q '"identifier":"urn:isbn:9783161484100"' "$dir/gallery.out" || fail "identifier: $(cat "$dir/gallery.out")"
grep -q '"spine":\["titlepage",' "$dir/gallery-kindle.out" || fail "kindle spine: $(cat "$dir/gallery-kindle.out")"
grep -q '"fonts":\["LibertinusSerif-Regular.otf","LibertinusSerif-Italic.otf"\]' "$dir/german.out" \
  || fail "fonts without bold: $(cat "$dir/german.out")"
out="$("$tool" epub "$novels/english-novel.md" --out "$dir/x.epub" --identifier ' id-1 ')"
grep -q '"identifier":"id-1"' <<<"$out" || fail "explicit identifier: $out"

# The book's design decides the e-book as in the window's export: a modern book embeds the
# theme's text face, a literary one carries its ornaments. The window's export of the same
# project is the reference, byte for byte but for the modification time.
cat > "$dir/design-calls.json" <<EOF
[{"command": "import_manuscript", "args": {"path": "$novels/english-novel.md"}},
 {"command": "settings_set", "args": {"change": {"theme": "modern"}}},
 {"command": "project_save_as", "args": {"path": "$dir/modern.marrowleaf"}},
 {"command": "export_epub", "args": {"path": "$dir/modern-window.epub", "kindle": false}},
 {"command": "settings_set", "args": {"change": {"theme": "literary"}}},
 {"command": "project_save_as", "args": {"path": "$dir/literary.marrowleaf"}},
 {"command": "export_epub", "args": {"path": "$dir/literary-window.epub", "kindle": true}},
 {"command": "settings_set", "args": {"change": {"theme": "classic"}}},
 {"command": "project_save_as", "args": {"path": "$dir/classic.marrowleaf"}},
 {"command": "settings_set", "args": {"change": {"theme": "minimal"}}},
 {"command": "project_save_as", "args": {"path": "$dir/minimal.marrowleaf"}},
 {"wait": "jobs"}]
EOF
"$tool" calls "$dir/design-calls.json" > "$dir/design-calls.out"
grep -q '"waited":true' "$dir/design-calls.out" || fail "window exports: $(cat "$dir/design-calls.out")"
for case in modern: literary:--kindle; do
  theme="${case%%:*}"; flag="${case#*:}"
  "$tool" epub "$dir/$theme.marrowleaf" --out "$dir/$theme-tool.epub" $flag > "$dir/$theme-tool.out"
  python3 "$here/epub_check.py" same "$dir/$theme-window.epub" "$dir/$theme-tool.epub" \
    || fail "$theme: the tool's e-book is not the window's"
done
grep -q '"fonts":\["SourceSerif4-Regular.ttf"' "$dir/modern-tool.out" || fail "modern fonts: $(cat "$dir/modern-tool.out")"
# Every theme's e-book (its scene breaks drawn as the theme draws them) passes the validator.
themes="$("$tool" themes | python3 -c 'import json,sys; print(" ".join(t["id"] for t in json.load(sys.stdin)))')"
[ "$themes" = "classic literary minimal modern" ] || fail "themes: $themes"
for theme in $themes; do
  check_epub "$theme-book" "$dir/$theme.marrowleaf"
done
python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert any(b"orn-fleuron" in z.read(n) for n in z.namelist() if n.startswith("OEBPS/text/"))' \
  "$dir/literary-book.epub" || fail "literary: no fleuron to check"
"$tool" epub-documents "$dir/literary.marrowleaf" --kindle --out "$dir/literary-docs" > /dev/null
python3 - "$dir/literary-window.epub" "$dir/literary-docs" <<'PY' || fail "epub-documents differ from the window's e-book documents"
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        if name.startswith("OEBPS/text/"):
            with open(os.path.join(sys.argv[2], name[len("OEBPS/"):]), "rb") as f:
                assert f.read() == z.read(name), name
PY

# Errors and usage.
status=0
err="$("$tool" epub "$novels/english-novel.md" --out "$dir/bad.epub" --modified 2026-13-01T00:00:00Z 2>&1 >/dev/null)" || status=$?
[ "$status" -eq 1 ] || fail "bad time: status $status"
[ "$err" = 'the modification time "2026-13-01T00:00:00Z" is not of the form 2026-10-21T08:00:00Z' ] || fail "bad time: $err"
[ ! -e "$dir/bad.epub" ] || fail "a file was written for a failed build"
printf '{"kindle": true, "colour": 3}\n' > "$dir/opts.json"
status=0
err="$("$tool" epub-documents "$novels/english-novel.md" --out "$dir/o" --options "$dir/opts.json" 2>&1 >/dev/null)" || status=$?
[ "$status" -eq 1 ] && [ "$err" = 'options: unknown key `colour` in the options' ] || fail "options: $status $err"
status=0; "$tool" epub "$novels/english-novel.md" > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "usage: status $status"

# Chapter labels.
check_label() {
  local expected="$1"; shift
  local got; got="$("$tool" chapter-label "$@")"
  [ "$got" = "$expected" ] || fail "chapter-label $*: '$got'"
}
check_label "Chapter Twenty-One" --style spelled 21
check_label "Einundzwanzigstes Kapitel" --style spelled --lang de-AT 21
check_label "Kapitel 1000" --style spelled --lang DE 1000
check_label "MMMCMXCIX" --style roman 3999
check_label "none" --style none 5
check_label "5" --style none --untitled 5
status=0; "$tool" chapter-label --style fancy 3 > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "chapter-label usage: status $status"

# Preflight.
out="$("$tool" epub-preflight "$novels/english-novel.md")"
python3 - "$out" <<'PY' || fail "preflight: $out"
import json, sys
findings = json.loads(sys.argv[1])
assert list(findings[0]) == ["severity", "code", "message"], findings[0]
assert findings[0]["code"] == "EPUB_NO_COVER" and findings[0]["severity"] == "warning"
PY
echo ok
