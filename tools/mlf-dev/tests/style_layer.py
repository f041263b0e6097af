"""Checks of the Typst style layer, run by style_layer.sh (tool, fixtures folder, work folder)."""
import json, os, shutil, subprocess, sys, threading, tomllib
from concurrent.futures import ThreadPoolExecutor

TOOL, FIXTURES, WORK = sys.argv[1:4]
THEMES = ("classic", "literary", "minimal", "modern")
failures = []
made = threading.Lock()


def fail(message):
    failures.append(message)
    print("FAIL:", message, file=sys.stderr)


def folder(name, overrides=()):
    """A copy of a fixture with a params.typ of the default design and the overrides."""
    target = os.path.join(WORK, name + "-" + str(abs(hash(tuple(overrides)))))
    with made:
        if not os.path.isdir(target):
            shutil.copytree(os.path.join(FIXTURES, name), target)
            subprocess.run([sys.executable, os.path.join(FIXTURES, "make_params.py"),
                            os.path.join(WORK, "resolved.json"), os.path.join(target, "params.typ"), *overrides],
                           check=True)
    return target


def compile(path, theme, labels=(), texts=False, pdf=None):
    args = [TOOL, "compile", path, "--theme", theme]
    for label in labels:
        args += ["--query", label]
    if texts or not labels:
        args.append("--texts")
    if pdf:
        args += ["--pdf", pdf]
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode != 0:
        return None, run.stderr
    return json.loads(run.stdout), ""


def checked(name, theme, overrides=(), labels=(), texts=False, pdf=None):
    out, error = compile(folder(name, overrides), theme, labels, texts, pdf)
    where = "%s/%s %s" % (name, theme, " ".join(overrides))
    if out is None:
        fail(where + ": " + error.strip())
    elif out["warnings"]:
        fail(where + ": warnings " + out["warnings"].strip())
    return out


def page_texts(out, page):
    return "".join(run["text"] for run in out["texts"][page])


def heads(out, page):
    """The text of a page's header and footer lines (above the top margin or below the text)."""
    height = out["sizes"][page][1]
    top = "".join(r["text"] for r in out["texts"][page] if r["y"] < 0.12 * height)
    foot = "".join(r["text"] for r in out["texts"][page] if r["y"] > 0.9 * height)
    return top, foot


def pages_of(out, label):
    return [hit["page"] for hit in out["labels"][label]]


# Small functions of the library: label words, spelled numbers, leadings, measures.
CASES = {
    "spelled en 42": "Chapter Forty-Two", "spelled en 105": "Chapter One Hundred Five",
    "spelled en 1": "Chapter One", "spelled en 19": "Chapter Nineteen", "spelled en 90": "Chapter Ninety",
    "spelled en 999": "Chapter Nine Hundred Ninety-Nine", "spelled en 1000": "Chapter 1000",
    "spelled en 0": "Chapter 0", "spelled fr 7": "Chapter Seven", "spelled part en 3": "Part Three",
    "spelled de 1": "Erstes Kapitel", "spelled de 21": "Einundzwanzigstes Kapitel",
    "spelled de 100": "Hundertstes Kapitel", "spelled de 200": "Zweihundertstes Kapitel",
    "spelled de 16": "Sechzehntes Kapitel", "spelled de 37": "Siebenunddreißigstes Kapitel",
    "spelled de 1000": "Kapitel 1000", "spelled part de 3": "Dritter Teil",
    "words fr": {"chapter": "Chapter", "part": "Part", "contents": "Contents", "printer": "Printed by "},
    "words de": {"chapter": "Kapitel", "part": "Teil", "contents": "Inhalt", "printer": "Druck: "},
    "leading 134": "0.68em", "leading 120": "0.54em", "leading 150": "0.84em",
    "plain text": "A quiet word here", "marker head": ["Plain", "Dict"],
    "scoped empty": True, "scoped over": "top-outside",
    "inline size auto": ["100pt", False], "inline size zero height": ["150pt", False],
    "inline size zero width": ["300pt", False],
    "groups": [[1, 2], [3, 3], [4, 6]],
    "contrast": ["luma(100%)", "luma(0%)", "luma(100%)"],
    "toc gaps": ["0.4em", "0.85em", "0.85em"],
    # The narrow column keeps its width, the wide one gets the rest; a span widens the last column.
    "col widths": ["46.6pt", "153.4pt"], "col widths span": ["26.6pt", "73.4pt"],
    "count and gutter": [2, "16.5pt"], "count and gutter narrow": [2, "16.5pt"],
}
out = checked("cases", "classic", labels=("case",), texts=True)
if out:
    got = {hit["value"]["name"]: hit["value"]["value"] for hit in out["labels"]["case"]}
    for name, want in CASES.items():
        if got.get(name) != want:
            fail("case %s: %r, not %r" % (name, got.get(name), want))
    for long in ("long head", "long word head"):
        head, start = got.get(long), got.get(long + " start")
        if not head or head != start or not head.endswith("\u2026"):
            fail("case %s: %r, not %r as of its first words" % (long, head, start))
    text = page_texts(out, 0)
    if "Strasse" not in text.replace("Stra", "Stra") and "ss" not in text:
        fail("small capitals keep ß")
    if "ß" in text.split("Small")[-1]:
        fail("ß shown in small capitals: " + text)

# Three columns where a column keeps 8em, two below.
out = checked("cases", "classic", ('text-column-count="three"',), labels=("case",))
if out:
    got = {hit["value"]["name"]: hit["value"]["value"] for hit in out["labels"]["case"]}
    if got["count and gutter"] != [3, "16.5pt"] or got["count and gutter narrow"] != [2, "16.5pt"]:
        fail("three columns: %s, %s" % (got["count and gutter"], got["count and gutter narrow"]))


def on_grid(out, page, reference):
    """Whether the body lines of a page stand on the line grid of a full text page."""
    size = max(r["size"] for r in out["texts"][reference])
    ys = sorted({round(r["y"], 2) for r in out["texts"][reference] if abs(r["size"] - size) < 0.01})
    step = min(b - a for a, b in zip(ys, ys[1:]))
    pitch = (ys[-1] - ys[0]) / round((ys[-1] - ys[0]) / step)
    # Ornaments of scene breaks stand between lines on purpose.
    lines = [r["y"] for r in out["texts"][page] if abs(r["size"] - size) < 0.01
             and r["y"] < 0.9 * out["sizes"][page][1] and r["text"].strip(" *\u2042\u2767") != ""]
    return all(abs((y - ys[0]) / pitch - round((y - ys[0]) / pitch)) < 0.02 for y in lines)


# Every fixture in every theme, with the checks that hold in all of them.
for theme in THEMES:
    novel = checked("novel", theme, labels=("vellar-chapter", "vellar-main", "vellar-flow-end", "vellar-hang"), texts=True)
    if novel:
        chapters = pages_of(novel, "vellar-chapter")
        if any(p % 2 for p in chapters):
            fail("novel/%s: a chapter opens on a verso: %s" % (theme, chapters))
        # Empty pages left by recto breaks carry neither head nor folio; the first chapter of the
        # main matter shows folio 1.
        blank = [p for p in range(len(novel["texts"])) if not novel["texts"][p]]
        if 1 not in blank:
            fail("novel/%s: the page after the half title is not empty" % theme)
        first = pages_of(novel, "vellar-main")[0]
        if heads(novel, first)[1].strip() != "1":
            fail("novel/%s: first main page folio %r" % (theme, heads(novel, first)[1]))
        verso, recto = chapters[1] + 1, chapters[1] + 2
        top_verso, top_recto = heads(novel, verso)[0], heads(novel, recto)[0]
        if "mara quill" not in top_verso.lower():
            fail("novel/%s: verso head %r" % (theme, top_verso))
        if "causeway" not in top_recto.lower():
            fail("novel/%s: recto head %r" % (theme, top_recto))
        if heads(novel, chapters[1])[0]:
            fail("novel/%s: a head on the opener page" % theme)
        # Below the openers the text stands on the grid of the full pages.
        for opener in chapters:
            if not on_grid(novel, opener, chapters[1] + 1):
                fail("novel/%s: the text of the opener page %d is off the line grid" % (theme, opener))
        hangs = novel["labels"]["vellar-hang"]
        if not hangs or not hangs[0]["value"].endswith("pt"):
            fail("novel/%s: no hanging quote mark: %s" % (theme, hangs))

    blocks = checked("blocks", theme, labels=("vellar-image", "vellar-picture-page", "vellar-table-start",
                                               "vellar-table-end", "vellar-cols-start", "vellar-cols-end", "vellar-note"))
    if blocks:
        # The footnote's entry is labelled, which sets the notes apart from the body for the
        # page-end checks.
        if len(blocks["labels"]["vellar-note"]) != 1:
            fail("blocks/%s: %d labelled note entries for one footnote" % (theme, len(blocks["labels"]["vellar-note"])))
        images = [(tuple(h["value"]["at"] or ()), h["value"]["placement"]) for h in blocks["labels"]["vellar-image"]]
        for want in [((1, 2), "inline"), ((1, 4), "beside"), ((1, 11), "page"), ((2, 0), "bleed"), ((2, 1), "page")]:
            if want not in images:
                fail("blocks/%s: no picture mark %s in %s" % (theme, want, images))
        sheets = pages_of(blocks, "vellar-picture-page")
        bleed = [h["page"] for h in blocks["labels"]["vellar-image"] if h["value"]["placement"] == "bleed"]
        # Three picture pages after a chapter: the first and the last stand on versos.
        if not bleed or bleed[0] % 2 != 1:
            fail("blocks/%s: the first of three picture pages is not a verso: %s" % (theme, bleed))
        if len(blocks["labels"]["vellar-table-start"]) != 4 or len(blocks["labels"]["vellar-table-end"]) != 4:
            fail("blocks/%s: table marks %d/%d" % (theme, len(blocks["labels"]["vellar-table-start"]), len(blocks["labels"]["vellar-table-end"])))
        if len(blocks["labels"]["vellar-cols-start"]) != 2:
            fail("blocks/%s: column runs %s" % (theme, blocks["labels"]["vellar-cols-start"]))


# Display pages and running heads of a book with a typed copyright page and long titles: the
# copyright text stands at the foot of its own verso; a head is one line, cut after the last
# whole word that fits and followed by an ellipsis, never hyphenated; the opener keeps the title.
LONG = {"chapter": "The Long Orchard Road of Many Seasons and Small Mercies Beside the Slow Grey River",
        "title": "The Long Orchard Road of Many Seasons and Small Mercies Beside the River and the High Passes",
        "word": "Unfathomabilitiesandincomprehensibilitiesofthelongvalleyandthehighpasses"}


def head_words(text):
    return text.replace("\u2026", " \u2026").lower().split()


for theme in THEMES:
    for overrides in ((), ('head-verso="title"',)):
        out = checked("pages", theme, overrides, labels=("vellar-chapter",), texts=True)
        if not out:
            continue
        where = "pages/%s %s" % (theme, " ".join(overrides))
        typed = [p for p in range(len(out["texts"])) if "Copyright" in page_texts(out, p)]
        if len(typed) != 1 or typed[0] % 2 != 1 or "Orchard" in page_texts(out, typed[0]):
            fail("%s: the typed copyright text is on pages %s" % (where, typed))
        elif min(r["y"] for r in out["texts"][typed[0]]) < 0.6 * out["sizes"][typed[0]][1]:
            fail("%s: the typed copyright text is not at the foot of its page" % where)
        openers = pages_of(out, "vellar-chapter")
        if "".join(LONG["chapter"].split()) not in "".join(page_texts(out, openers[0]).split()):
            fail("%s: the opener does not show the whole title" % where)
        cut = {"chapter": 0, "title": 0, "word": 0}
        for page in range(openers[0] + 1, len(out["texts"])):
            height = out["sizes"][page][1]
            runs = [r for r in out["texts"][page] if r["y"] < 19 / 25.4 * 72 and r["text"].strip()]
            if len({round(r["y"]) for r in runs}) > 1:
                fail("%s: the head of page %d has %d lines" % (where, page, len({round(r["y"]) for r in runs})))
            text = "".join(r["text"] for r in runs).strip(" 0123456789")
            if "\u00ad" in text or text.endswith("-"):
                fail("%s: the head of page %d is hyphenated: %r" % (where, page, text))
            words = head_words(text)
            if not words:
                continue
            if page % 2 == 1 and not overrides:
                continue  # the author on versos
            kind = "title" if page % 2 == 1 else ("word" if page > openers[1] else "chapter")
            whole = LONG[kind].lower().split()
            if words[-1] != "\u2026" or len(words) < 2:
                fail("%s: the head of page %d is not cut: %r" % (where, page, text))
            elif kind == "word":
                cut[kind] += words[0] != whole[0] and whole[0].startswith(words[0])
            else:
                cut[kind] += words[:-1] == whole[:len(words) - 1]
        if not cut["chapter"] or not cut["word"] or bool(overrides) != bool(cut["title"]):
            fail("%s: heads cut after whole words: %s" % (where, cut))

# Columns runs settle within the engine's layout iterations wherever on a page they start: short
# runs that fit, runs at the foot of a page that move on or break, runs over several pages.
SPREAD = ("The carriers came down from the pass in a long line, each with a mule and a story, and "
          "the keeper wrote both into the ledger before the light went. ")
# Lists and scene breaks in a run take their space from the line grid, which a measure of the
# run does not see in full.
LIST = "#list-block(ordered: true, nested: false, [Take the loads.], [Strike out every load whose weather disagrees.])"
runs = []
for before in range(0, 36, 3):
    for paragraphs in (3, 9, 30):
        body = [SPREAD * (1 + i % 3) for i in range(paragraphs)]
        body[1:1] = [LIST]
        body[-1:-1] = ["#scene-break()"]
        runs.append("#pagebreak()\n" + "".join("Line %d.\n\n" % i for i in range(before)) +
                    "#columns-block[\n" + "\n\n".join(body) + "\n]\n")
source = open(os.path.join(FIXTURES, "novel", "main.typ")).read().split("\n")[:3]
columns_dir = os.path.join(WORK, "columns-runs")
os.makedirs(columns_dir, exist_ok=True)
open(os.path.join(columns_dir, "main.typ"), "w").write("\n".join(source) + "\n" + "".join(runs))
shutil.copyfile(os.path.join(folder("novel"), "params.typ"), os.path.join(columns_dir, "params.typ"))


def columns_runs(theme):
    out, error = compile(columns_dir, theme, ("vellar-cols-start",))
    if out is None:
        fail("columns runs/%s: %s" % (theme, error.strip()))
    elif out["warnings"]:
        fail("columns runs/%s: warnings %s" % (theme, out["warnings"].strip()[:400]))
    elif len(out["labels"]["vellar-cols-start"]) != len(runs):
        fail("columns runs/%s: %d runs marked" % (theme, len(out["labels"]["vellar-cols-start"])))


with ThreadPoolExecutor(max_workers=3) as pool:
    list(pool.map(columns_runs, THEMES))

TEILE = ('toc=true', 'toc-depth="level-1"', 'edge-strip=true', 'edge-strip-colour=rgb("#2f4858")',
         'edge-strip-items=((kind: "text", text: "Salz", direction: "up", size: auto, face: "sans", bold: true, '
         'italic: false, case: "caps", colour: auto, align: "start", lines: 1, tracking: 0.1em, overflow: "shrink"), '
         '(kind: "text", text: "Eine sehr lange Beschriftung über drei Zeilen hinaus", direction: "upright", size: auto, '
         'face: "serif", bold: false, italic: false, case: "small-caps", colour: auto, align: "center", lines: 2, '
         'tracking: 0.0em, overflow: "shrink"), )')
for theme in THEMES:
    teile = checked("teile", theme, TEILE, labels=("vellar-strip-art", "vellar-section", "vellar-toc-sub",
                                                   "vellar-contents", "vellar-chapter"), texts=True)
    if not teile:
        continue
    text = "".join(page_texts(teile, p) for p in range(len(teile["texts"])))
    for want in ("\u2013\u00a0", "Druck: Druckhaus Nord", "Inhalt"):
        if want not in text:
            fail("teile/%s: %r missing" % (theme, want))
    sections = {h["value"]: h["page"] for h in teile["labels"]["vellar-section"]}
    strips = set(pages_of(teile, "vellar-strip-art"))
    if sections[3] not in strips or sections[4] not in strips or sections[3] + 1 not in strips:
        fail("teile/%s: strips %s for sections %s" % (theme, sorted(strips), sections))
    if sections[2] in strips or sections[7] in strips:
        fail("teile/%s: a strip on a section without one" % theme)
    if [h["value"]["level"] for h in teile["labels"]["vellar-toc-sub"]] != [1]:
        fail("teile/%s: contents sub-headings %s" % (theme, teile["labels"]["vellar-toc-sub"]))

# The generator's own fixture books, as generated, in every theme.
books = os.path.join(FIXTURES, "..", "generate")
for name in sorted(n for n in os.listdir(books) if n.endswith(".book.json")):
    target = os.path.join(WORK, "generated-" + name[:-len(".book.json")])
    run = subprocess.run([TOOL, "generate", os.path.join(books, name), "--out", target], capture_output=True, text=True)
    if run.returncode != 0:
        fail("generate %s: %s" % (name, run.stderr.strip()))
        continue
    for theme in THEMES:
        out, error = compile(target, theme, ("vellar-section",))
        if out is None:
            fail("%s/%s: %s" % (name, theme, error.strip()))
        elif out["warnings"]:
            fail("%s/%s: warnings %s" % (name, theme, out["warnings"].strip()))

# Section starts: with chapter-start "any" a chapter after the main matter's start follows on the
# next page, while the first section and parts keep the recto.
out = checked("novel", "classic", ('chapter-start="any"',), labels=("vellar-chapter",))
if out:
    pages = pages_of(out, "vellar-chapter")
    if pages[0] % 2 or not any(p % 2 for p in pages[1:]):
        fail("chapter-start any: chapters on %s" % pages)
out = checked("teile", "classic", TEILE + ('chapter-start="any"',), labels=("vellar-section", "vellar-display"),
              texts=True)
if out:
    parts = [h["page"] for h in out["labels"]["vellar-section"] if h["value"] in (1, 6)]
    if any(p % 2 for p in parts):
        fail("chapter-start any: a part on a verso: %s" % parts)
    # Every page of text has its folio, also after the strips' margins change (where no page was
    # left empty), except display pages.
    displays = set(pages_of(out, "vellar-display"))
    unnumbered = [p for p in range(len(out["texts"])) if p not in displays and out["texts"][p]
                  and not heads(out, p)[1].strip()]
    if unnumbered:
        fail("chapter-start any: pages of text without folio: %s" % unnumbered)

# The paragraph after the opening one starts indented as the one after it does, whatever the
# initial, and the same with paragraph marks, and with marks and a pass's setting round it, as
# without (the fixture has one chapter of each).
for initial in ("raised", "dropped", "none"):
    out = checked("opening", "classic", ('initial="%s"' % initial,), texts=True)
    if not out:
        continue
    starts = {word: [round(run["x"], 1) for page in out["texts"] for run in page if run["text"].startswith(word)]
              for word in ("Bellows", "Cinder")}
    if len(starts["Bellows"]) != 3 or len(set(starts["Bellows"] + starts["Cinder"])) != 1:
        fail("initial %s: paragraphs after the opening start at %s, the next ones at %s"
             % (initial, starts["Bellows"], starts["Cinder"]))

# Every choice of every choice parameter, one at a time, compiles in each theme.
library = tomllib.load(open(os.path.join(FIXTURES, "..", "..", "..", "data", "params.toml"), "rb"))["param"]
jobs = [(theme, '%s=%s' % (p["name"], json.dumps(choice, ensure_ascii=False)))
        for p in library if p["type"] == "choice" for choice in p["choices"] for theme in THEMES]
jobs += [(theme, override) for theme in THEMES for override in
         ("large-print=true", "block-paragraphs=true", "chapter-heading=false", "toc=true", "lead-in=false",
          "running-heads=false", "subheading-accent=true", 'accent-colour=rgb("#8a2b2b")', "text-column-rule=true")]


# Pictures, tables and columns are in the blocks fixture, everything else also in the novel.
BLOCKS = ("figure-", "text-column", "chapter-start", "scene-break", "initial")


def sweep(job):
    theme, override = job
    overrides = (override, 'text-columns="all"') if override.startswith("text-column-count") else (override,)
    checked("novel", theme, overrides)
    if override.startswith(BLOCKS):
        checked("blocks", theme, overrides)


with ThreadPoolExecutor(max_workers=3) as pool:
    list(pool.map(sweep, jobs))

# A bled book: every font embedded, the trim box inset by the bleed on the outer side only.
pdf = os.path.join(WORK, "blocks.pdf")
if checked("blocks", "classic", labels=("vellar-section",), pdf=pdf):
    fonts = subprocess.run(["pdffonts", pdf], capture_output=True, text=True).stdout.splitlines()[2:]
    if not fonts or any(line.split()[-5] != "yes" for line in fonts):
        fail("a font is not embedded:\n" + "\n".join(fonts))
    info = subprocess.run(["pdfinfo", "-box", "-f", "1", "-l", "2", pdf], capture_output=True, text=True).stdout
    trims = [list(map(float, line.split()[-4:])) for line in info.splitlines() if "TrimBox" in line]
    bleed = 3 * 72 / 25.4
    if len(trims) != 2 or abs(trims[0][0]) > 0.01 or abs(trims[1][0] - bleed) > 0.01:
        fail("trim boxes (recto, verso): %s" % trims)

# Small renders of each theme against the stored ones.
RENDERS = os.path.join(FIXTURES, "renders")
PAGES = {"novel": (2, 3, 10, 11), "blocks": (4, 5, 9)}


def read_pgm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4][-width * height:]


update = os.environ.get("MLF_UPDATE_RENDERS") == "1"
for theme in THEMES:
    for name, pages in PAGES.items():
        pdf = os.path.join(WORK, "%s-%s.pdf" % (name, theme))
        if not checked(name, theme, labels=("vellar-section",), pdf=pdf):
            continue
        for page in pages:
            stem = os.path.join(WORK, "%s-%s-%d" % (name, theme, page))
            subprocess.run(["pdftoppm", "-r", "18", "-gray", "-singlefile", "-f", str(page + 1), "-l", str(page + 1),
                            pdf, stem], check=True)
            stored = os.path.join(RENDERS, "%s-%s-%d.pgm" % (name, theme, page))
            if update:
                os.makedirs(RENDERS, exist_ok=True)
                shutil.copyfile(stem + ".pgm", stored)
                continue
            if not os.path.exists(stored):
                fail("no stored render " + stored)
                continue
            a, b = read_pgm(stem + ".pgm"), read_pgm(stored)
            if a[:2] != b[:2]:
                fail("render %s: size %s, stored %s" % (stored, a[:2], b[:2]))
                continue
            off = sum(1 for x, y in zip(a[2], b[2]) if abs(x - y) > 64)
            if off > 0.01 * len(a[2]):
                fail("render %s differs in %d of %d pixels" % (stored, off, len(a[2])))

if failures:
    sys.exit("%d style check(s) failed" % len(failures))
print("ok")
