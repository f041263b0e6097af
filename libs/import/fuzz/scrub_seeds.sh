#!/usr/bin/env bash
# Seed inputs of the anonymised-copy fuzz target: the Markdown fixtures, XML parts and picture
# headers, written into the corpus folder given as $1.
set -euo pipefail
out="$1"
here="$(dirname "$0")"
cp "$here"/../tests/fixtures/*.md "$out"/
n=0
seed() { n=$((n + 1)); printf '%b' "$1" > "$out/scrub-$n"; }
seed '<w:p><w:r><w:t>Wor</w:t></w:r><w:r><w:tab/><w:t>d caf&#233; &amp;</w:t></w:r><w:ins w:author="A B"/></w:p><!-- c -->'
seed '\xff\xfe<\0w\0:\0t\0>\0A\0<\0/\0w\0:\0t\0>\0'
seed '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0\0\0\0\0'
seed '\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\x01\x01\x2c\x01\x2c\0\0\xff\xc0\0\x0b\x08\0\x10\0\x10\x01\x01\x11\0\xff\xd9'
seed 'GIF89a\x05\0\x05\0\0\0\0;'
seed '<svg width="1" height="2" viewBox="0 0 1 2"><text>a</text></svg>'
seed '---\ntitle: T\nlang: en # r\n---\n# Chapter 1\n\nBy A [l](https://x.y/A%20B "t") <https://q.r> ![p](a b.png){width=40%}\n'
# Word packages with the parts the copy keeps (styles, numbering, notes, pictures, links, fields)
# and parts it leaves out.
python3 - "$out" <<'PY'
import sys, zipfile, os
out = sys.argv[1]
w = 'xmlns:w="w" xmlns:r="r" xmlns:wp="wp" xmlns:a="a" xmlns:v="v" xmlns:o="o"'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
def rels(*entries):
    return '<Relationships>' + ''.join('<Relationship Id="%s" Type="%s%s" Target="%s"%s/>' % (
        i, R, t, g, ' TargetMode="External"' if g.startswith('http') else '') for i, t, g in entries) + '</Relationships>'
body = ('<w:p><w:pPr><w:pStyle w:val="H"/></w:pPr><w:r><w:t>Chapter 1</w:t></w:r></w:p>'
        '<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:hyperlink r:id="l"><w:r>'
        '<w:t>Anna</w:t></w:r></w:hyperlink><w:fldSimple w:instr=" HYPERLINK &quot;https://a.b/A&quot; \\o &quot;T&quot;">'
        '<w:r><w:t>x</w:t></w:r></w:fldSimple><w:r><w:footnoteReference w:id="1"/></w:r></w:p>'
        '<w:p><w:r><w:drawing><wp:anchor><wp:positionH relativeFrom="page"><wp:posOffset>91440</wp:posOffset>'
        '</wp:positionH><wp:extent cx="914400" cy="914400"/><wp:wrapSquare/><wp:docPr id="1" descr="A"/><a:blip '
        'r:embed="p"/></wp:anchor></w:drawing></w:r><w:r><w:pict><v:rect o:hr="t"/></w:pict></w:r></w:p>'
        '<w:tbl><w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t>c</w:t>'
        '</w:r></w:p></w:tc></w:tr></w:tbl><w:sectPr><w:pgSz w:w="12240" w:h="15840"/></w:sectPr>')
with zipfile.ZipFile(os.path.join(out, 'scrub-package.docx'), 'w') as z:
    z.writestr('[Content_Types].xml', '<Types/>')
    z.writestr('_rels/.rels', rels(('d', 'officeDocument', 'word/document.xml')) .replace('</R', '<Relationship Id="c" '
               'Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" '
               'Target="docProps/core.xml"/></R'))
    z.writestr('docProps/core.xml', '<cp:coreProperties xmlns:cp="cp" xmlns:dc="dc"><dc:title>T</dc:title>'
               '<dc:creator>A</dc:creator><dc:language>en-GB</dc:language></cp:coreProperties>')
    z.writestr('word/document.xml', '<w:document %s><w:body>%s</w:body></w:document>' % (w, body))
    z.writestr('word/_rels/document.xml.rels', rels(('s', 'styles', 'styles.xml'), ('n', 'numbering', 'numbering.xml'),
               ('f', 'footnotes', 'footnotes.xml'), ('p', 'image', 'media/pic.png'), ('l', 'hyperlink', 'https://a.b/c'),
               ('t', 'settings', 'settings.xml')))
    z.writestr('word/styles.xml', '<w:styles %s><w:docDefaults><w:rPrDefault><w:rPr><w:lang w:val="de-DE"/></w:rPr>'
               '</w:rPrDefault></w:docDefaults><w:style w:type="paragraph" w:styleId="H"><w:name w:val="heading 1"/>'
               '<w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:b/></w:rPr></w:style></w:styles>' % w)
    z.writestr('word/numbering.xml', '<w:numbering %s><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt '
               'w:val="bullet"/><w:lvlText w:val="-"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId '
               'w:val="0"/></w:num></w:numbering>' % w)
    z.writestr('word/footnotes.xml', '<w:footnotes %s><w:footnote w:id="1"><w:p><w:r><w:t>Note</w:t></w:r></w:p>'
               '</w:footnote></w:footnotes>' % w)
    z.writestr('word/media/pic.png', b'\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0\0\0\0\0')
    z.writestr('word/settings.xml', '<w:settings %s/>' % w)
PY
