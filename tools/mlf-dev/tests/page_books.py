"""Manuscripts for the page check, written from a fixed seed: make_novel.py's chapters with notes,
and in each chapter a picture beside the text, a table with its caption, words with emphasis
inside them ("Haus**tür**schlüssel") and, in the first, a long compound before a note mark and a
stretch of words joined by no-break spaces. The picture is a PNG written beside the manuscript.

usage: page_books.py en|de OUT.md [WORDS]   (or import it: book(lang, path, words))
"""
import os
import random
import re
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_novel  # noqa: E402

PICTURE = "pass.png"
TEXTS = {
    "en": {"alt": "A map of the pass", "caption": "The pass at first light", "table": "Loads over the pass",
           "head": ("Carrier", "Loads", "Weather"), "rows": (("Ilse", "12", "fair"), ("Tobin", "9", "snow"),
                                                             ("Aurel", "15", "rain, then wind")),
           "compound": "incomprehensibilities", "joined": "the keeper of the ledger at the ford"},
    "de": {"alt": "Eine Karte des Passes", "caption": "Der Pass im ersten Licht", "table": "Lasten über den Pass",
           "head": ("Träger", "Lasten", "Wetter"), "rows": (("Ilse", "12", "heiter"), ("Tobias", "9", "Schnee"),
                                                            ("Aurel", "15", "Regen, dann Wind")),
           "compound": "Grundstücksverkehrsgenehmigungszuständigkeitsübertragungsverordnung",
           "joined": "die Wirtin des Fährhauses an der Furt"},
}
WORD = re.compile(r"\b([^\W\d_]{9,})\b")


def png(path, width=600, height=400):
    """A small RGB picture: diagonal stripes, so that it compresses and is plainly a picture."""
    rows = b"".join(b"\x00" + bytes(((x + y) // 20 % 2) * 160 + 60 for x in range(width) for _ in range(3))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def emphasised(paragraph, rng):
    """One long word of the paragraph with three of its letters set bold, after the fourth."""
    words = list(WORD.finditer(paragraph))
    if not words:
        return paragraph
    m = rng.choice(words)
    w = m.group(1)
    return paragraph[:m.start()] + w[:4] + "**" + w[4:7] + "**" + w[7:] + paragraph[m.end():]


def table(t):
    lines = ["| %s |" % " | ".join(t["head"]), "|:---|---:|:---|"]
    lines += ["| %s |" % " | ".join(row) for row in t["rows"]]
    return "\n".join(lines) + "\n\nTable: " + t["table"]


def decorated(markdown, lang, seed=5):
    t = TEXTS[lang]
    rng = random.Random(seed)
    blocks = markdown.split("\n\n")
    # The text wrapped round a picture carries no note: a note there stops the typesetting (the
    # wrap package compares the notes' height, partly in em, with an absolute one). The picture
    # goes before the first paragraph from the third on that has no note mark near it.
    marked = ["[^" in b and not b.startswith("[^") for b in blocks]
    out, chapter, paragraph, pictured = [], 0, 0, False
    for i, block in enumerate(blocks):
        if block.startswith("# "):
            chapter += 1
            paragraph, pictured = 0, False
            out.append(block)
            continue
        if block.startswith("---") or block.startswith("[^") or not block.strip():
            out.append(block)
            continue
        paragraph += 1
        if paragraph >= 3 and not pictured and not any(marked[i:i + 8]):
            out.append('![%s](%s "%s"){.beside .right width=40%%}' % (t["alt"], PICTURE, t["caption"]))
            pictured = True
        if rng.random() < 0.3:
            block = emphasised(block, rng)
        if chapter == 1 and paragraph == 2:
            joined = t["joined"].replace(" ", "\u00a0")
            block = "%s %s[^long], %s." % (block.rstrip("."), t["compound"], "\u00a0".join([joined] * 6))
            out += [block, "[^long]: " + t["caption"] + "."]
            continue
        out.append(block)
        if paragraph == 7:
            out.append(table(t))
    return "\n\n".join(out) + "\n"


def book(lang, path, words=40000):
    """Writes the manuscript and its picture; returns the manuscript's path."""
    with open(path, "w", encoding="utf-8") as f:
        f.write(decorated(make_novel.novel(lang, words, notes=True), lang))
    png(os.path.join(os.path.dirname(os.path.abspath(path)), PICTURE))
    return path


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in TEXTS:
        sys.exit(__doc__)
    book(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 40000)
