#!/usr/bin/env bash
# Command-line checks of the Word reader's commands: xml-events, docx-story, docx-marks and
# import of a .docx, over a document written here with python's zipfile.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "docx.sh: $*" >&2; exit 1; }

printf '<a x="1">t&amp;<b/></a' > "$dir/events.xml"
out="$("$tool" xml-events "$dir/events.xml")"
grep -q '"event": "start"' <<<"$out" || fail "no start event: $out"
grep -q '"name": "amp"' <<<"$out" || fail "no reference event"
grep -q '"event": "empty"' <<<"$out" || fail "no empty event"
grep -q '"event": "error"' <<<"$out" || fail "no error event"

python3 - "$dir/book.docx" <<'PY'
import sys, zipfile
w = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
def p(text, style=None):
    ppr = '<w:pPr><w:pStyle w:val="%s"/></w:pPr>' % style if style else ''
    return '<w:p>%s<w:r><w:t>%s</w:t></w:r></w:p>' % (ppr, text)
styles = ('<w:styles %s><w:style w:type="paragraph" w:styleId="H1"><w:name w:val="heading 1"/></w:style>'
          '<w:style w:type="paragraph" w:styleId="T"><w:name w:val="Title"/></w:style></w:styles>') % w
body = p('The Probe', 'T') + p('Chapter 1', 'H1') + p('It began with a word.') + p('Chapter 2', 'H1') + p('And went on.')
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('word/document.xml', '<w:document %s><w:body>%s</w:body></w:document>' % (w, body))
    z.writestr('word/styles.xml', styles)
    z.writestr('word/_rels/document.xml.rels',
               '<Relationships><Relationship Id="s" Type="http://x/styles" Target="styles.xml"/></Relationships>')
PY
out="$("$tool" docx-story "$dir/book.docx" --inlines)"
grep -q '"main_part": "word/document.xml"' <<<"$out" || fail "no main part: $out"
grep -q '"role": "heading"' <<<"$out" || fail "no heading role"
grep -q '"inlines"' <<<"$out" || fail "no inlines"
out="$("$tool" docx-marks "$dir/book.docx")"
grep -q '"code": 3' <<<"$out" || fail "no chapter mark: $out"
out="$("$tool" import "$dir/book.docx")"
grep -q '"title": "The Probe"' <<<"$out" || fail "no title: $out"
grep -q '"kind": "chapter"' <<<"$out" || fail "no chapter"

printf 'not a zip' > "$dir/bad.docx"
status=0
err="$("$tool" import "$dir/bad.docx" 2>&1 >/dev/null)" || status=$?
[ "$status" -eq 1 ] || fail "bad.docx status $status"
[[ "$err" == "this is not a Word document (.docx): not a zip archive ("* ]] || fail "bad.docx: $err"
status=0
"$tool" docx-story "$dir/bad.docx" >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "docx-story status $status"
status=0
"$tool" docx-story 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "usage status $status"
echo "docx.sh: ok"
