#!/usr/bin/env bash
# Command-line checks of SVG pictures in the e-book: an author's SVG full of what e-books must
# not carry (script, event handlers, DOCTYPE and entities, foreign content, remote and outside
# references, ARIA attributes and ids the validator refuses) goes in rewritten, one that cannot be made safe (a billion-laughs SVG) is left out
# with an e-book finding, and the EPUB passes the validator.
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "epub_svg.sh: $*" >&2; exit 1; }

python3 - "$dir" <<'PY'
import base64, json, struct, sys, zlib
out = sys.argv[1]

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(b"\0\x80\x80\x80")) + chunk(b"IEND", b""))
hostile = f"""<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<?xml-stylesheet href="http://example.org/style.css" type="text/css"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [
  <!ENTITY ns_svg "http://www.w3.org/2000/svg">
  <!ENTITY ns_xlink "http://www.w3.org/1999/xlink">
]>
<!-- Generator: a drawing program -->
<svg xmlns="&ns_svg;" xmlns:xlink="&ns_xlink;" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     width="120" height="80" viewBox="0 0 120 80" onload="alert('load')">
  <script type="text/javascript">alert('script')</script>
  <style>@\\69mport "http://example.org/imported.css"; rect {{ fill: image-set("http://example.org/set.png" 1x) }}</style>
  <defs><linearGradient id="g"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#000"/></linearGradient></defs>
  <rect width="120" height="80" fill="url(#g)" onclick="alert('click')" style="stroke: url(http://example.org/p.svg#x)"/>
  <g inkscape:label="Layer 1" id="Layer 1" aria-label="The first layer" aria-hidden="maybe" aria-made-up="x">
    <path id="1st:path" d="M0 0h10v10z" aria-describedby="1st:path g"/>
    <use xlink:href="#1st:path" x="40" aria-hidden="true"/>
    <linearGradient id="1st:grad"><stop offset="0" stop-color="#f00"/></linearGradient>
    <circle id="g" r="1" fill="url(#1st:grad)"/>
    <image xlink:href="http://example.org/remote.png" width="10" height="10"/>
    <image href="data:image/png;base64,{base64.b64encode(png).decode()}" x="20" width="10" height="10"/>
    <foreignObject width="40" height="20"><div xmlns="http://www.w3.org/1999/xhtml">HTML</div></foreignObject>
    <a xlink:href="javascript:alert('link')"><text x="5" y="70">A &amp; B</text></a>
    <a xlink:href="#g"><set attributeName="xlink&#58;href" to="javascript:alert('set')"/><text>C</text></a>
    <a xlink:href="https://example.org/more"><text x="60" y="70">more</text></a>
  </g>
</svg>
"""
laughs = '<?xml version="1.0"?>\n<!DOCTYPE svg [\n<!ENTITY lol "lol">\n'
for n in range(1, 10):
    prev = "lol" if n == 1 else f"lol{n - 1}"
    laughs += f'<!ENTITY lol{n} "' + f"&{prev};" * 10 + '">\n'
laughs += ']>\n<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><text>&lol9;</text></svg>\n'
open(f"{out}/hostile.svg", "w").write(hostile)
open(f"{out}/laughs.svg", "w").write(laughs)
picture = lambda asset: {"type": "image", "asset": asset, "alt": "A drawing"}
book = {"format_version": 2,
        "metadata": {"title": "Drawings", "authors": ["Ann Writer"], "lang": "en"},
        "sections": [{"kind": "chapter", "title": "One", "numbering": {"type": "auto"},
                      "blocks": [{"type": "paragraph", "content": [{"type": "text", "text": "Before."}]},
                                 picture("hostile.svg"), picture("laughs.svg")]}],
        "style": {"theme": "classic", "trim": {"width_mm": 127, "height_mm": 203.2}, "params": {}}}
json.dump(book, open(f"{out}/book.json", "w"))
PY

assets=(--asset "hostile.svg=$dir/hostile.svg" --asset "laughs.svg=$dir/laughs.svg")
"$tool" epub "$dir/book.json" "${assets[@]}" --out "$dir/book.epub" --modified 2026-10-21T08:00:00Z > "$dir/out.json"
grep -q '"pictures":\["images/hostile.svg"\]' "$dir/out.json" || fail "pictures: $(cat "$dir/out.json")"
python3 - "$dir/book.epub" <<'PY' || fail "the rewritten picture"
import sys, zipfile
svg = zipfile.ZipFile(sys.argv[1]).read("OEBPS/images/hostile.svg").decode()
for gone in ("<script", "onload", "onclick", "DOCTYPE", "<!ENTITY", "foreignObject", "<?", "remote.png", "javascript",
             "http://example.org/p.svg", "<!--", "inkscape:", "imported.css", "set.png", "<set", "maybe",
             "aria-made-up", '<circle id="g"'):
    assert gone not in svg, gone + " in " + svg
for kept in ('fill="url(#g)"', "data:image/png;base64,", 'xlink:href="https://example.org/more"', "A &amp; B",
             'viewBox="0 0 120 80"', 'stop-color="#000"', 'id="Layer_1"', 'aria-label="The first layer"',
             '<path id="_1st_path"', 'xlink:href="#_1st_path"', 'aria-describedby="_1st_path g"',
             'aria-hidden="true"', 'fill="url(#_1st_grad)"'):
    assert kept in svg, kept + " missing from " + svg
PY
# Left alone, the validator spends minutes expanding the laughs; a minute is plenty now.
timeout 60 java -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -jar /usr/share/java/epubcheck.jar "$dir/book.epub" --json "$dir/report.json" > /dev/null 2>&1 || true
[ -s "$dir/report.json" ] || fail "the validator gave no report"
python3 "$here/epub_check.py" report "$dir/report.json" || fail "validator"

"$tool" epub-preflight "$dir/book.json" "${assets[@]}" > "$dir/preflight.json"
python3 - "$dir/preflight.json" <<'PY' || fail "preflight: $(cat "$dir/preflight.json")"
import json, sys
found = [f for f in json.load(open(sys.argv[1])) if f["code"] == "EPUB_SVG_UNSAFE"]
assert len(found) == 1 and found[0]["asset"] == "laughs.svg", found
assert "leaves it out" in found[0]["message"], found
PY
echo "epub_svg.sh: ok"
