"""Checks of `mlf-dev page-quality`, run by page_quality.sh (tool, work folder)."""
import json, os, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

TOOL, WORK = sys.argv[1:3]
HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message, file=sys.stderr)


summary = {}


def quality(folder):
    run = subprocess.run([TOOL, "page-quality", folder], capture_output=True, text=True)
    if run.returncode != 0:
        fail("%s: %s" % (folder, run.stderr.strip()))
        return None
    summary[folder] = run.stderr.strip()
    return json.loads(run.stdout)


SETUP = {"width_mm": 100, "height_mm": 150, "margin_inside": 15, "margin_outside": 15, "margin_top": 20,
         "margin_bottom": 20, "header_ascent": 5, "footer_descent": 5, "hang_inside": 0, "hang_outside": 0,
         "page_count": 0, "bleed": None}
PAGE = """#set page(width: 100mm, height: 150mm, margin: (x: 15mm, top: 20mm, bottom: 20mm), header-ascent: 5mm,
  header: context if here().page() in %s [A head long enough to run over the width of the text onto a second line] else [Head],
  footer: context align(center, counter(page).display()))
#set text(font: "Libertinus Serif", size: 10pt, lang: "de", hyphenate: true%s)
#set par(justify: true, first-line-indent: 1em, spacing: 0.65em)
"""
# Paragraphs whose shape is known at this measure (after a first one, so that they are indented):
# one ends in the single syllable "sen." of a word hyphenated at the line before, one in the one
# word "Sommer:", one holds a line set loose by a forced justified break; a one-line paragraph is
# none of these.
SYLLABLE = "Die das sah die das über über sah fluss ufer fluss das abend dorf dorf mit bäume im Kopfkissen."
ONE_WORD = ("Die Leute aus dem Dorf kamen am Abend zum Fluss herunter und brachten ihre Körbe mit, voll von "
            "Äpfeln und Brot für den langen Weg über den Sommer:")
LOOSE = "A very #linebreak(justify: true) loose line stands here, and the paragraph goes on to the end as usual."
SHORT = "Ein kurzer Satz mit einem Ende."
LINES = "\n\n".join("Zeile %d." % i for i in range(3))
NO_FAULTS = {"overprints": [], "text_past_block": [], "text_past_trim": [], "short_words_hyphenated_at_page_ends": []}
CLEAN = """#text(30pt)[*f*]#super(typographic: false)[2] Über Äpfel, Öl und Ähren gingen sie *fjordwärts*; „Ja“, sagte
sie#super[1] und H#sub[2]O. Die ganze Zeile
ist gefüllt, damit der Blocksatz greift und die Satzzeichen am Rand hängen, wie es sich gehört, gut.
Ängstlich ÄÖÜ gyp jqg Åland ÇÀ ÉÈ ÂÊ Ñ gypsy jig jogging jumpy quays ÄÖÜ ÅÇ gypgyp jqjq ÄÄÄÄ gggg.

#place(left, text(40pt)[D])#pad(left: 28pt)[ie Leute aus dem Dorf kamen am Abend zum Fluss herunter und brachten ihre
Körbe mit, voll von Äpfeln und Brot für den langen Weg über den Sommer.]

#h(-9pt)»Ein Zitat hängt#metadata("9pt")<vellar-hang> in den Rand, wie es die Gestaltung will, und der Rest steht im
Block.«"""
OVERPRINTS = """#lorem(40)
#place(top + left, dy: 10pt)[Placed over the text]

#columns(2, gutter: 8pt)[#set text(hyphenate: false); #set par(justify: false); Wort
Betäubungsmittelverschreibungsverordnung hier. #colbreak() Rechte Spalte mit Text darin und mehr.]"""
PAST = """#lorem(20)

#move(dx: -20pt)[A line moved into the margin.]
#place(bottom + left, dy: 8mm)[Below the block]
#place(bottom + left, dx: 60mm, dy: -10mm)[Running off the page edge]"""
# With no other place to break, the line breaks at the soft hyphen of the page's one last line. On
# the first page a line set before it stands lower, as the last line of a longer first column
# does: the page ends where its text does, not on its lowest line.
PAGE_END = """#v(107mm)%s
#par(linebreaks: "simple", justify: false)[Die Leute aus dem Dorf kamen %s lang und breit und noch mehr.]"""
PAGE_ENDS = "#set text(hyphenate: false, costs: (orphan: 0%, widow: 0%))\n" + "\n#pagebreak()\n".join(
    [PAGE_END % ("#place(bottom + right)[Fuß.]", "Haus#emph[tür]\u00adschlüssel"),
     PAGE_END % ("", "Grundstücks\u00adverkehrsgenehmigung")])
# (name, the pages with a two-line head as a Typst array, extra text settings, body, expected
# figures)
CASES = [
    ("paragraphs", "()", "", "\n\n".join([SHORT, SYLLABLE, ONE_WORD, LOOSE]),
     {**NO_FAULTS, "pages": 1, "syllable_last_lines": [0], "syllable_last_lines_of_long_paragraphs": [0],
      "one_word_last_lines": [0], "loose_lines": [0], "running_heads_of_two_lines": [], "uneven_spreads": []}),
    # A runt cost high enough breaks the word a syllable earlier: its end "kissen." has two.
    ("dear runts", "()", ", costs: (runt: 1000%)", SHORT + "\n\n" + SYLLABLE,
     {"syllable_last_lines": [], "syllable_last_lines_of_long_paragraphs": [], "one_word_last_lines": [0]}),
    # Pages 1 and 2 (a spread) end on different baselines, 3 and 4 on the same one; 6 ends its
    # section, so the spread 5/6 is left out. The head of page 2 runs onto a second line.
    ("spreads", "(2,)", "", "\n#pagebreak()\n".join([LINES, LINES, LINES + "\n\n" + LINES, LINES, LINES,
                                                   LINES + "\n\n" + LINES, "#metadata(1)<vellar-section>" + LINES]),
     {**NO_FAULTS, "pages": 7, "running_heads_of_two_lines": [1], "uneven_spreads": [1], "syllable_last_lines": [],
      "one_word_last_lines": [], "loose_lines": []}),
    # The page check. Nothing drawn over or past anything: accents over descenders at a tight
    # leading, raised marks and a lowered figure beside their words (a large letter's ink reaches
    # over the raised figure's, their advances do not), an initial beside the lines it spans,
    # punctuation hung past the right edge, a quote mark hung into the margin by as much as its
    # mark says (more than the tolerance), the head and the folio in their bands.
    ("clean", "()", "", "#set par(leading: 0.55em)\n" + CLEAN, {"pages": 1, **NO_FAULTS}),
    # A line placed over a paragraph, and a word too long for its column run over the gutter onto
    # the next column's line on the same baseline.
    ("overprints", "()", "", OVERPRINTS,
     {**NO_FAULTS, "overprints": [0, 0], "overprints.text": ["Placed over the text", "Betäubungsmittelverschreibungsverordnung"]}),
    # A line moved into the inside margin further than any hang, one below the text block (not
    # reaching the folio), and one running off the page's outside edge where nothing else stands.
    ("past edges", "()", "", PAST,
     {**NO_FAULTS, "text_past_block": [0, 0, 0], "text_past_block.edge": ["inside", "outside", "bottom"],
      "text_past_trim": [0], "text_past_trim.edge": ["outside"]}),
    # Page 1 ends inside "Haustürschlüssel" (16 letters, "tür" in italics: one word across its
    # runs), page 3 inside a longer word: only the short one counts.
    ("page-end words", "()", "", PAGE_ENDS,
     {**NO_FAULTS, "short_words_hyphenated_at_page_ends": [0],
      "short_words_hyphenated_at_page_ends.word": ["Haustür-schlüssel"]}),
]
for name, heads, settings, body, want in CASES:
    folder = os.path.join(WORK, name.replace(" ", "-"))
    os.makedirs(folder)
    open(os.path.join(folder, "main.typ"), "w").write(PAGE % (heads, settings) + body + "\n")
    json.dump(SETUP, open(os.path.join(folder, "setup.json"), "w"))
    got = quality(folder)
    if got is None:
        continue
    for key, value in want.items():
        figure, _, field = key.partition(".")
        if key == "pages":
            have = got[key]
        elif field:
            have = [f[field].strip() for f in got[figure]["found"]]
        else:
            have = got[key]["pages"]
        if have != value:
            fail("%s: %s is %s, not %s" % (name, key, have, value))
    if got["warnings"]["count"] or not got["converged"]:
        fail("%s: warnings %s" % (name, got["warnings"]))
    if name == "overprints" and "2 overprints (pages 1)" not in summary.get(folder, ""):
        fail("overprints: summary %r" % summary.get(folder))

# Without a page setup there is no text band to measure against.
bare = os.path.join(WORK, "bare")
os.makedirs(bare)
open(os.path.join(bare, "main.typ"), "w").write("Text.\n")
run = subprocess.run([TOOL, "page-quality", bare], capture_output=True, text=True)
if run.returncode != 1 or "setup.json" not in run.stderr:
    fail("no setup: exit %d, %r" % (run.returncode, run.stderr))

# Generated chapters in every theme at a narrow trim: no paragraph of more than two lines ends in
# a single hyphenated syllable, the running heads stay one line, and nothing is drawn over or past
# anything.
def themed(job):
    lang, theme = job
    manuscript = os.path.join(WORK, "novel-%s.md" % lang)
    book_path = os.path.join(WORK, "novel-%s-%s.json" % (lang, theme))
    out = os.path.join(WORK, "novel-%s-%s" % (lang, theme))
    imported = subprocess.run([TOOL, "import", manuscript], capture_output=True, text=True, check=True)
    book = json.loads(imported.stdout)["book"]
    book["style"]["theme"] = theme
    book["style"]["trim"] = {"width_mm": 127.0, "height_mm": 203.2}
    json.dump(book, open(book_path, "w"))
    subprocess.run([TOOL, "generate", book_path, "--out", out], capture_output=True, check=True)
    got = quality(out)
    if got is None:
        return
    for key in ("syllable_last_lines_of_long_paragraphs", "running_heads_of_two_lines", "overprints", "text_past_block",
                "text_past_trim"):
        if got[key]["count"]:
            fail("novel %s/%s: %s on pages %s" % (lang, theme, key, got[key]["pages"]))


for lang in ("en", "de"):
    subprocess.run([sys.executable, os.path.join(HERE, "make_novel.py"), lang, os.path.join(WORK, "novel-%s.md" % lang),
                    "12000"], check=True)
with ThreadPoolExecutor(max_workers=3) as pool:
    list(pool.map(themed, [(lang, theme) for lang in ("en", "de")
                           for theme in ("classic", "literary", "minimal", "modern")]))

if failures:
    sys.exit("%d page-quality check(s) failed" % len(failures))
print("ok")
