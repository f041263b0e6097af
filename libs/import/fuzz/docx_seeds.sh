#!/usr/bin/env bash
# Seed packages of the Word import's fuzz target, written into the corpus folder given as $1:
# small documents made with python's zipfile, and one made by pandoc when it is installed.
set -euo pipefail
out="$1"
python3 - "$out" <<'PY'
import sys, zipfile, os
out = sys.argv[1]
w = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="r"'
def doc(name, body, extra=()):
    with zipfile.ZipFile(os.path.join(out, name), 'w') as z:
        z.writestr('word/document.xml', '<w:document %s><w:body>%s</w:body></w:document>' % (w, body))
        for n, d in extra:
            z.writestr(n, d)
p = lambda t, ppr='': '<w:p><w:pPr>%s</w:pPr><w:r><w:t>%s</w:t></w:r></w:p>' % (ppr, t)
doc('plain.docx', p('Hello') + p('World'))
doc('styled.docx', p('Title', '<w:pStyle w:val="T"/>') + p('Chapter 1', '<w:pStyle w:val="H"/>') + p('Text.'),
    [('word/_rels/document.xml.rels', '<Relationships><Relationship Id="s" Type="x/styles" Target="styles.xml"/></Relationships>'),
     ('word/styles.xml', '<w:styles %s><w:style w:type="paragraph" w:styleId="H"><w:name w:val="heading 1"/></w:style>'
      '<w:style w:type="paragraph" w:styleId="T"><w:name w:val="Title"/></w:style></w:styles>' % w)])
doc('typed.docx', p('THE BOOK', '<w:jc w:val="center"/>') + p('by A Writer', '<w:jc w:val="center"/>') +
    p('Chapter One', '<w:pageBreakBefore/>') + p('x' * 100) + p('The End'))
PY
if command -v pandoc >/dev/null 2>&1; then
  printf -- '---\ntitle: T\n---\n\n# One\n\nA *b* c.[^1]\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n[^1]: n\n' > "$out/p.md"
  pandoc "$out/p.md" -o "$out/pandoc.docx" && rm "$out/p.md"
fi
