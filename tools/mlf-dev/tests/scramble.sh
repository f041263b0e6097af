#!/usr/bin/env bash
# Command-line checks of the anonymised copies: `scramble`, `scramble-words`, `placeholder`
# (decoded grey at the same size by the format's own tools), `verify-scrambled` and
# `report-attachment` with its picture files and failures.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'chmod -R u+rw "$dir"; rm -rf "$dir"' EXIT
fail() { echo "scramble.sh: $*" >&2; exit 1; }

# Pictures made here: a PNG, a JPEG header, a GIF header and a lossless WebP header.
python3 - "$dir" <<'PY'
import struct, sys, zlib
d = sys.argv[1]
def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b) & 0xffffffff)
def png(w, h, depth, ct):
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, ct, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(b'\0' * 4)) + chunk(b'IEND', b''))
open(f'{d}/north.png', 'wb').write(png(12, 9, 8, 2))
def seg(m, b): return b'\xff' + bytes([m]) + struct.pack('>H', len(b) + 2) + b
sof = b'\x08' + struct.pack('>HH', 30, 40) + b'\x03' + b'\x01\x11\x00\x02\x11\x00\x03\x11\x00'
open(f'{d}/photo.jpg', 'wb').write(b'\xff\xd8' + seg(0xC0, sof) + b'\xff\xd9')
open(f'{d}/anim.gif', 'wb').write(b'GIF89a' + struct.pack('<HH', 21, 11) + b'\x00\x00\x00;')
vp8l = b'\x2f' + struct.pack('<I', (16 - 1) | ((8 - 1) << 14)) + b'\x00' * 8
open(f'{d}/pic.webp', 'wb').write(b'RIFF' + struct.pack('<I', 12 + len(vp8l)) + b'WEBPVP8L' + struct.pack('<I', len(vp8l)) + vp8l)
PY

out="$("$tool" placeholder "$dir/north.png" --out "$dir/p.png")"
[ "$out" = '{"media_type":"image/png","bytes":'"$(stat -c %s "$dir/p.png")"'}' ] || fail "placeholder: $out"
if command -v pngcheck >/dev/null; then
  pngcheck "$dir/p.png" | grep -q '12x9, 24-bit RGB' || fail "pngcheck: $(pngcheck "$dir/p.png")"
fi
"$tool" placeholder "$dir/photo.jpg" --out "$dir/p.jpg" >/dev/null
if command -v djpeg >/dev/null; then
  djpeg -pnm "$dir/p.jpg" > "$dir/p.ppm"
  python3 - "$dir/p.ppm" <<'PY' || fail "djpeg: not grey 40x30"
import sys
data = open(sys.argv[1], 'rb').read()
head, pixels = data.split(b'\n', 3)[:3], data.split(b'\n', 3)[3]
assert head[1] == b'40 30', head
assert set(pixels) == {128}, set(pixels)
PY
fi
"$tool" placeholder "$dir/anim.gif" --out "$dir/p.gif" >/dev/null
if command -v giftext >/dev/null; then
  giftext "$dir/p.gif" | grep -q 'Width = 21, Height = 11' || fail "giftext"
fi
"$tool" placeholder "$dir/pic.webp" --out "$dir/p.webp" >/dev/null
if command -v dwebp >/dev/null; then
  dwebp "$dir/p.webp" -ppm -o "$dir/w.ppm" 2>/dev/null
  python3 - "$dir/w.ppm" <<'PY' || fail "dwebp: not grey 16x8"
import sys
data = open(sys.argv[1], 'rb').read()
parts = data.split(b'\n', 3)
assert parts[1] == b'16 8', parts[1]
assert set(parts[3]) == {204}, set(parts[3])
PY
fi
printf 'GIF89a\0\0\5\0' > "$dir/zero.gif"
status=0
err="$("$tool" placeholder "$dir/zero.gif" --out "$dir/none.gif" 2>&1)" || status=$?
[ "$status" -eq 1 ] && [ "$err" = "a GIF of 0×5 pixels" ] || fail "zero GIF: $status $err"
[ ! -e "$dir/none.gif" ] || fail "a failed placeholder wrote a file"

words="$("$tool" scramble-words --countdown 5 'Chapter Three: the Crossing')"
[[ "$words" == "Chapter Three: the "* ]] || fail "scramble-words: $words"
[ "${#words}" -eq 27 ] || fail "scramble-words length: $words"

mkdir -p "$dir/book/maps"
cp "$dir/north.png" "$dir/book/maps/north.png"
printf 'title: The Hidden Harbour\n\n# Chapter 1\n\nAnna walked to the harbour.\n\n![A map](./maps/north.png)\n\n![Twice](./maps/north.png)\n\n![Up](../north.png)\n\n![Gone](gone.png)\n' > "$dir/book/book.md"
out="$("$tool" scramble "$dir/book/book.md" --out "$dir/copy.md")"
grep -q '^{"kind":"markdown","seed":"[0-9a-f]\{16\}","bytes":[0-9]*}$' <<<"$out" || fail "scramble: $out"
! grep -q 'Harbour\|Anna' "$dir/copy.md" || fail "copy keeps words: $(cat "$dir/copy.md")"
grep -q '(./maps/north.png)' "$dir/copy.md" || fail "picture path changed"
"$tool" placeholder "$dir/book/maps/north.png" --out "$dir/ph.png" >/dev/null
"$tool" placeholder "$dir/north.png" --out "$dir/ph-up.png" >/dev/null
out="$("$tool" verify-scrambled "$dir/book/book.md" "$dir/copy.md" --placeholder "./maps/north.png=$dir/ph.png" --placeholder "../north.png=$dir/ph-up.png")"
grep -q '^{"verdict":"same",' <<<"$out" || fail "verify: $out"
out="$("$tool" verify-scrambled "$dir/book/book.md" "$dir/copy.md")"
grep -q '^{"verdict":"differs",' <<<"$out" || fail "verify without placeholders: $out"

out="$("$tool" report-attachment "$dir/book/book.md")"
python3 - "$out" <<'PY' || fail "attachment: $out"
import base64, json, sys
a = json.loads(sys.argv[1])
assert a['type'] == 'ready', a['type']
names = [f['name'] for f in a['files']]
assert names == ['manuscript.md', 'maps/north.png'], names
assert base64.b64decode(a['files'][1]['data']).startswith(b'\x89PNG')
PY
[ "$("$tool" report-attachment)" = '{"type":"no-manuscript"}' ] || fail "no manuscript"
[ "$("$tool" report-attachment "$dir/moved.md")" = '{"type":"no-manuscript"}' ] || fail "moved manuscript"
[ "$("$tool" report-attachment "$dir/book")" = '{"type":"no-manuscript"}' ] || fail "a folder"
mkfifo "$dir/pipe.md"
[ "$("$tool" report-attachment "$dir/pipe.md")" = '{"type":"no-manuscript"}' ] || fail "a FIFO"
printf '# A\n\xff\n' > "$dir/bad.md"
[ "$("$tool" report-attachment "$dir/bad.md")" = '{"type":"unreadable"}' ] || fail "not UTF-8"
# A damaged picture is sent as a picture damaged alike, with none of its bytes.
printf 'GIF89a\0\0\5\0Anna' > "$dir/book/broken.gif"
printf '# Chapter 1\n\n![x](broken.gif)\n' > "$dir/book/broken.md"
out="$("$tool" report-attachment "$dir/book/broken.md")"
python3 - "$out" <<'PY' || fail "damaged picture: $out"
import base64, json, sys
a = json.loads(sys.argv[1])
assert a['type'] == 'ready', a['type']
assert [f['name'] for f in a['files']] == ['manuscript.md', 'broken.gif'], a['files']
picture = base64.b64decode(a['files'][1]['data'])
assert picture.startswith(b'GIF89a\0\0\5\0') and b'Anna' not in picture, picture
PY
if [ "$(id -u)" -ne 0 ]; then
  printf '# A\n' > "$dir/locked.md"
  chmod 000 "$dir/locked.md"
  status=0
  err="$("$tool" report-attachment "$dir/locked.md" 2>&1)" || status=$?
  [ "$status" -eq 1 ] && [[ "$err" == "could not read the manuscript: "* ]] || fail "locked: $status $err"
fi
# A Word manuscript: a stored UTF-16 footnotes part, a split run and a picture, and parts the
# import does not read (settings, a header under its author's name).
python3 - "$dir" <<'PY'
import sys, zipfile
d = sys.argv[1]
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="r" xmlns:wp="wp" xmlns:a="a"'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
def rels(*entries):
    return ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
            ''.join(f'<Relationship Id="{i}" Type="{R}{t}" Target="{g}"/>' for i, t, g in entries) + '</Relationships>')
body = ('<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Chapter 1</w:t></w:r></w:p>'
        '<w:p><w:r><w:t>Anna wal</w:t></w:r><w:r><w:t>ked to the harbour.</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>'
        '<w:p><w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="685800"/><wp:docPr id="1" name="Anna at the harbour"/>'
        '<a:graphic><a:graphicData><a:blip r:embed="p1"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>')
doc = f'<?xml version="1.0"?><w:document {W}><w:body>{body}</w:body></w:document>'
foot = b'\xff\xfe' + f'<w:footnotes {W}><w:footnote w:id="1"><w:p><w:r><w:t>Hidden note</w:t></w:r></w:p></w:footnote></w:footnotes>'.encode('utf-16-le')
z = zipfile.ZipFile(f'{d}/book.docx', 'w')
z.writestr('[Content_Types].xml', '<Types/>', zipfile.ZIP_DEFLATED)
z.writestr('_rels/.rels', rels(('r1', 'officeDocument', 'word/document.xml')), zipfile.ZIP_DEFLATED)
z.writestr('word/document.xml', doc, zipfile.ZIP_DEFLATED)
z.writestr('word/_rels/document.xml.rels', rels(('f1', 'footnotes', 'footnotes.xml'), ('p1', 'image', 'media/image1.png'),
                                                ('s1', 'settings', 'settings.xml'), ('h1', 'header', 'anna-header.xml')),
           zipfile.ZIP_DEFLATED)
z.writestr('word/footnotes.xml', foot, zipfile.ZIP_STORED)
z.writestr('word/media/image1.png', open(f'{d}/north.png', 'rb').read(), zipfile.ZIP_STORED)
z.writestr('word/settings.xml', f'<w:settings {W}><w:docVars><w:docVar w:name="Anna" w:val="Anna"/></w:docVars></w:settings>')
z.writestr('word/anna-header.xml', f'<w:hdr {W}><w:p><w:r><w:t>Anna</w:t></w:r></w:p></w:hdr>')
z.close()
PY
out="$("$tool" scramble "$dir/book.docx" --out "$dir/copy.docx")"
grep -q '^{"kind":"docx",' <<<"$out" || fail "scramble docx: $out"
python3 - "$dir/book.docx" "$dir/copy.docx" <<'PY' || fail "docx copy"
import sys, zipfile
a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
kept = [i for i in a.infolist() if i.filename not in ('word/settings.xml', 'word/anna-header.xml')]
assert [i.filename for i in kept] == [i.filename for i in b.infolist()], b.namelist()
assert [i.compress_type for i in kept] == [i.compress_type for i in b.infolist()]
doc = b.read('word/document.xml').decode()
assert 'Anna' not in doc and 'harbour' not in doc and 'Chapter 1' in doc, doc
assert 'anna' not in b.read('word/_rels/document.xml.rels').decode().lower()
foot = b.read('word/footnotes.xml')
assert foot.startswith(b'\xff\xfe') and 'Hidden' not in foot.decode('utf-16'), foot
assert b.read('word/media/image1.png') != a.read('word/media/image1.png')
PY
"$tool" verify-scrambled "$dir/book.docx" "$dir/copy.docx" | grep -q '^{"verdict":"same",' || fail "verify docx"
out="$("$tool" report-attachment "$dir/book.docx")"
python3 -c 'import json,sys; a=json.loads(sys.argv[1]); assert a["type"]=="ready" and [f["name"] for f in a["files"]]==["manuscript.docx"], a["type"]' "$out" || fail "docx attachment"
# A chunk of HTML the document names: the import says its text is not imported, the copy and
# the attachment leave it out, and a copy that still holds it does not verify.
python3 - "$dir" <<'PY'
import sys, zipfile
d = sys.argv[1]
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="r"'
body = ('<w:p><w:r><w:t>Chapter 1</w:t></w:r></w:p><w:p><w:r><w:t>Harbour lights.</w:t></w:r></w:p>'
        '<w:altChunk r:id="c1"/>')
z = zipfile.ZipFile(f'{d}/chunk.docx', 'w')
z.writestr('word/document.xml', f'<?xml version="1.0"?><w:document {W}><w:body>{body}</w:body></w:document>')
z.writestr('word/_rels/document.xml.rels', '<Relationships><Relationship Id="c1" Type="x/aFChunk" Target="chunk.htm"/></Relationships>')
z.writestr('word/chunk.htm', '<html><body><p>Secret confession of Anna</p></body></html>')
z.close()
PY
"$tool" import "$dir/chunk.docx" | grep -q 'in another format (HTML or RTF that another program put into it) was skipped: its text is not imported' \
  || fail "chunk warning"
"$tool" scramble "$dir/chunk.docx" --out "$dir/chunk-copy.docx" > /dev/null
python3 -c 'import sys, zipfile; assert "word/chunk.htm" not in zipfile.ZipFile(sys.argv[1]).namelist()' \
  "$dir/chunk-copy.docx" || fail "chunk copied"
out="$("$tool" report-attachment "$dir/chunk.docx")"
python3 -c '
import base64, io, json, sys, zipfile
a = json.loads(sys.argv[1])
assert a["type"] == "ready", a["type"]
z = zipfile.ZipFile(io.BytesIO(base64.b64decode(a["files"][0]["data"])))
assert "word/chunk.htm" not in z.namelist(), z.namelist()' "$out" || fail "chunk in the attachment"
"$tool" verify-scrambled "$dir/chunk.docx" "$dir/chunk-copy.docx" | grep -q '^{"verdict":"same",' || fail "verify chunk copy"
python3 - "$dir" <<'PY'
import sys, zipfile
d = sys.argv[1]
a, b = zipfile.ZipFile(f'{d}/chunk.docx'), zipfile.ZipFile(f'{d}/chunk-copy.docx')
z = zipfile.ZipFile(f'{d}/leaky.docx', 'w')
for i in b.infolist():
    z.writestr(i.filename, b.read(i.filename))
z.writestr('word/chunk.htm', a.read('word/chunk.htm'))
z.close()
PY
"$tool" verify-scrambled "$dir/chunk.docx" "$dir/leaky.docx" | grep -q '^{"verdict":"differs",.*"leaks":\["word/chunk.htm"\]}$' \
  || fail "a leaking copy verified"
echo ok
