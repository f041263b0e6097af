"""Columns runs typeset through `mlf-dev typeset --sources` (every pass the export makes) and
compiled again to read where the runs and their lines landed: runs under sub-headings that open
at several heights low on a page, whole chapters in columns, English and German, with a list and a
quotation, on two trims, a chapter of one long paragraph, and chapters whose paragraphs carry
notes, with a table after the first run or without. Each must settle without the engine's "did
not converge". The last column of a run of one paragraph must end within a line of its first;
where paragraphs meet at a column's foot, the engine's keeping of a paragraph's first and last two
lines together may take a second line. In the books with notes no text stands over other text in
the PDF, and in those so marked every note's text stands on its mark's page; the paragraph after a
dropped initial that opens a run starts at the indent as the paragraphs after it do."""
import html, json, os, re, statistics, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

THEMES = ("classic", "literary", "minimal", "modern")
TRIMS = {"6x9in": (152.4, 228.6), "12x19cm": (120, 190)}
SPREAD = {
    "en": ("The carriers came down from the pass in a long line, each with a mule and a story, and "
           "the keeper wrote both into the ledger before the light went. "),
    "de": ("Die Träger kamen in einer langen Reihe vom Pass herunter, jeder mit einem Maultier und einer "
           "Geschichte, und die Wirtin schrieb beides ins Hauptbuch, bevor das Licht ging. "),
}
LABELS = ("vellar-cols-start", "vellar-cols-end", "vellar-subheading", "vellar-section")
NOTE_LABELS = ("vellar-note-mark", "vellar-note-entry")


def text(t):
    return [{"type": "text", "text": t}]


def para(t):
    return {"type": "paragraph", "content": text(t)}


def heading(t):
    return {"type": "heading", "level": 1, "content": text(t)}


def chapter(title, blocks, epigraph=None):
    section = {"kind": "chapter", "numbering": {"type": "auto"}, "title": title, "blocks": blocks}
    if epigraph:
        section["epigraph"] = {"text": text(epigraph), "attribution": "A. Keeper"}
    return section


def book(lang, theme, trim, columns, sections):
    return {"format_version": 2, "metadata": {"title": "Columns", "authors": ["Ann Writer"], "lang": lang},
            "sections": sections,
            "style": {"theme": theme, "trim": {"width_mm": trim[0], "height_mm": trim[1]},
                      "params": {"text-columns": columns}}}


def under_subheadings(theme, lines_before):
    """Short lines push the first sub-heading down the page; a run of nine paragraphs under it
    crosses the page, and a short run under the second sub-heading ends the chapter."""
    spread = SPREAD["en"]
    blocks = [para(spread * 2)] + [para("Line %d." % i) for i in range(lines_before)]
    blocks += [heading("Under the pass")] + [para(spread * (1 + i % 2)) for i in range(9)]
    blocks += [heading("After")] + [para(spread) for _ in range(3)]
    return book("en", theme, (120, 190), "subheadings", [chapter("The Pass", blocks, "Every road is a ledger.")])


def all_in_columns(lang, theme, trim):
    """A chapter of paragraphs of one to four spreads with a list and a quotation, run over
    pages, and a chapter short enough for one page."""
    spread = SPREAD[lang]
    blocks = [para(spread * (1 + (i * 5) % 4)) for i in range(12)]
    blocks[3:3] = [{"type": "list", "ordered": True, "items": [[para(spread)], [para(spread[:60] + ".")], [para(spread * 2)]]}]
    blocks[8:8] = [{"type": "block-quote", "blocks": [para(spread * 2)]}]
    short = [para(spread * (1 + i % 2)) for i in range(4)]
    return book(lang, theme, trim, "all", [chapter("The Pass", blocks, "Every road is a ledger."), chapter("After", short)])


def one_paragraph(theme, trim):
    """After the opening paragraph, a paragraph over pages, and a short one in a short chapter."""
    spread = SPREAD["en"]
    return book("en", theme, trim, "all", [chapter("The Pass", [para(spread), para(spread * 22)]),
                                           chapter("After", [para(spread), para(spread * 3)])])


NOTE = "The ledger of the pass was kept in the keeper's own hand until the flood. "


def noted(t, note):
    """A paragraph that ends in a note."""
    return {"type": "paragraph", "content": text(t) + [
        {"type": "footnote", "blocks": [{"type": "paragraph", "content": text(note)}]}]}


def with_notes(theme, paragraphs, table):
    """A chapter of paragraphs of one to four spreads, every second one ending in a note of one to
    three sentences, with a table two thirds in or without: the notes take lines from the pages
    of the runs, unevenly."""
    spread = SPREAD["en"]
    blocks = [noted(spread * (1 + i % 4), NOTE * (1 + i % 3)) if i % 2 else para(spread * (1 + i % 4))
              for i in range(paragraphs)]
    if table:
        cell = lambda t: {"content": text(t)}
        blocks.insert(paragraphs * 2 // 3, {
            "type": "table", "columns": [{"align": "left"}, {"align": "right"}], "header_rows": 1,
            "rows": [[cell("Year"), cell("Count")]] + [[cell(str(1900 + r)), cell(str(7 * r))] for r in range(4)],
            "caption": text("Carriers by year")})
    return book("en", theme, (120, 190), "all", [chapter("The Pass", blocks)])


def dropped(theme):
    """A chapter in columns that opens with a dropped initial, its second paragraph at the top of
    the right column."""
    spread = SPREAD["en"]
    blocks = [para("Under the pass " + spread * 3)] + [para(word + " " + spread * 2) for word in ("Bellows", "Cinder")]
    data = book("en", theme, (120, 190), "all", [chapter("The Pass", blocks + [para("Dapple " + spread)])])
    data["style"]["params"]["initial"] = "dropped"
    return data


def column_end(items, lo, hi):
    """The lowest baseline of the lines between x lo and hi."""
    ys = [t["y"] for t in items if lo - 1 <= t["x"] and t["x"] + t["width"] <= hi + 1]
    return max(ys) if ys else None


def uneven_runs(out, lines):
    """(run, lines) of each two-column run whose last column ends more than `lines` above or
    below its first on the page where the run ends."""
    labels = out["labels"]
    starts, ends = labels["vellar-cols-start"], labels["vellar-cols-end"]
    found = []
    for i, (start, end) in enumerate(zip(starts, ends)):
        page = out["texts"][end["page"]]
        size = statistics.mode(round(t["size"], 1) for t in page)
        ys = sorted({round(t["y"], 1) for t in page})
        pitch = statistics.median(b - a for a, b in zip(ys, ys[1:]) if b - a > 5)
        top = start["y"] if start["page"] == end["page"] else 0
        # What follows the run on its page (a sub-heading, the next run) stands below its block.
        after = [l["y"] for name in LABELS for l in labels[name]
                 if l["page"] == end["page"] and l["y"] > end["y"] + 1 and l is not start]
        bottom = min(after) - 0.3 * pitch if after else float("inf")
        items = [t for t in page if top - 1 < t["y"] < bottom and abs(t["size"] - size) < 0.2 and t["text"].strip()]
        mid = (min(t["x"] for t in page) + max(t["x"] + t["width"] for t in page)) / 2
        second = min((t["x"] for t in items if t["x"] > mid), default=None)
        if second is None:
            # The last column stands empty: the first is off it by all its lines.
            off = len({round(t["y"]) for t in items})
        else:
            first_end = column_end(items, min(t["x"] for t in items), second - 8)
            last_end = column_end(items, second, float("inf"))
            if first_end is None or last_end is None:
                found.append((start["value"]["run"], "a column of no whole lines"))
                continue
            off = (first_end - last_end) / pitch
        if abs(off) > lines + 0.05:
            found.append((start["value"]["run"], round(off, 2)))
    return found


def pdf_words(pdf):
    """Each page's words as (x0, y0, x1, y1, text), read by pdftotext."""
    out = subprocess.run(["pdftotext", "-bbox-layout", pdf, "-"], capture_output=True, text=True, check=True).stdout
    word = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>')
    return [[(*map(float, w[:4]), html.unescape(w[4])) for w in word.findall(page)]
            for page in re.findall(r"<page .*?</page>", out, re.S)]


def overprints(words, share=0.35):
    """Pairs of words drawn over each other: boxes that overlap by more than a point across and
    by more than `share` of the lower one's height (lines of one paragraph touch, no more). A
    letter far taller than the text (a dropped or raised initial) stands in lines of its own."""
    found = []
    heights = sorted(w[3] - w[1] for w in words)
    common = heights[len(heights) // 2] if heights else 0
    words = sorted((w for w in words if w[3] - w[1] < 2 * common), key=lambda w: w[1])
    for i, a in enumerate(words):
        for b in words[i + 1:]:
            if b[1] >= a[3]:
                break
            across = min(a[2], b[2]) - max(a[0], b[0])
            down = min(a[3], b[3]) - max(a[1], b[1])
            if across > 1 and down > share * min(a[3] - a[1], b[3] - b[1]):
                found.append((a, b))
    return found


def indents(out):
    """How far the first lines of the paragraphs after the opening one stand in from the edge of
    their column, found by their first words."""
    found = {}
    for page in out["texts"]:
        lines = [t for t in page if t["text"].strip()]
        mid = (min(t["x"] for t in lines) + max(t["x"] + t["width"] for t in lines)) / 2 if lines else 0
        for t in lines:
            word = t["text"].split()[0]
            if word in ("Bellows", "Cinder", "Dapple"):
                # The column's edge is where most of its lines start (a hung quotation mark
                # stands left of it).
                edge = statistics.mode(round(u["x"], 1) for u in lines if (u["x"] > mid) == (t["x"] > mid))
                found[word] = round(t["x"] - edge, 1)
    return found


def check(case):
    name, data, runs, lines = case[:4]
    look = case[4] if len(case) > 4 else ()
    folder = os.path.join(WORK, name.replace(" ", "-").replace(",", ""))
    os.makedirs(folder)
    path = os.path.join(folder, "book.json")
    with open(path, "w") as f:
        json.dump(data, f)
    pdf = os.path.join(folder, "book.pdf")
    run = subprocess.run([TOOL, "typeset", path, "--sources", os.path.join(folder, "src"), "--pdf", pdf],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return name + ": " + run.stderr.strip()
    if json.loads(run.stdout)["warnings"]:
        return name + ": " + json.loads(run.stdout)["warnings"].strip().splitlines()[0]
    args = [TOOL, "compile", os.path.join(folder, "src"), "--theme", data["style"]["theme"], "--texts"]
    run = subprocess.run(args + sum((["--query", q] for q in LABELS + NOTE_LABELS), []), capture_output=True, text=True)
    if run.returncode != 0:
        return name + ": " + run.stderr.strip()
    out = json.loads(run.stdout)
    if len(out["labels"]["vellar-cols-start"]) != runs or len(out["labels"]["vellar-cols-end"]) != runs:
        return name + ": runs marked %s" % out["labels"]["vellar-cols-start"]
    if uneven_runs(out, lines):
        return name + ": last columns off their first by (run, lines) %s" % uneven_runs(out, lines)
    if "overprints" in look:
        over = [(n + 1, [(a[4], b[4]) for a, b in pairs][:3])
                for n, pairs in enumerate(overprints(words) for words in pdf_words(pdf)) if pairs]
        if over:
            return name + ": text over text on (page, words) %s" % over
    if "notes" in look:
        marks = {m["value"]: m["page"] for m in out["labels"]["vellar-note-mark"]}
        apart = [(e["value"]["note"], marks.get(e["value"]["note"]), e["page"]) for e in out["labels"]["vellar-note-entry"]
                 if marks.get(e["value"]["note"]) != e["page"]]
        if apart:
            return name + ": notes whose text stands on another page than their mark (note, mark page, text page) %s" % apart
    if "indents" in look:
        found = indents(out)
        if len(found) != 3 or len(set(found.values())) != 1 or found["Bellows"] < 1:
            return name + ": paragraphs after the opening start in from their columns' edges by %s" % found
    return None


if __name__ == "__main__":
    TOOL, WORK = sys.argv[1:3]
    # At these heights the first run opens on the page's last lines, and a run that jumped to the
    # next page below its sub-heading used to be set back and forth.
    CASES = [("%s, sub-heading after %d lines" % (theme, n), under_subheadings(theme, n), 2, 2)
             for theme in THEMES for n in (14, 16, 18)]
    CASES += [("%s, %s, %s, all in columns" % (theme, lang, trim), all_in_columns(lang, theme, size), 2, 2)
              for theme in THEMES for lang in SPREAD for trim, size in TRIMS.items()]
    CASES += [("%s, %s, one paragraph" % (theme, trim), one_paragraph(theme, size), 2, 1)
              for theme in THEMES for trim, size in TRIMS.items()]
    # The notes of these runs used to take the lines the last page was balanced with: its last
    # column stood three to six lines short of its first, or ran into what followed.
    # Where the notes' marks fell low in a first column, or in the last lines of a page's last
    # column, their text stood on the next page or on the page before, and every later note of
    # that page went with it; these runs did not settle either.
    CASES += [("%s, %d paragraphs with notes%s" % (theme, paragraphs, ", a table" if table else ""),
               with_notes(theme, paragraphs, table), runs, 2, look)
              for theme, paragraphs, table, runs, look in (
                  ("classic", 26, False, 1, ("overprints",)), ("minimal", 34, False, 1, ("overprints",)),
                  ("modern", 26, False, 1, ("overprints", "notes")), ("modern", 22, True, 2, ("overprints", "notes")),
                  ("modern", 40, False, 1, ("overprints", "notes")), ("literary", 30, True, 2, ("overprints", "notes")))]
    CASES += [("%s, dropped initial" % theme, dropped(theme), 1, 2, ("indents",)) for theme in THEMES]
    with ThreadPoolExecutor(max_workers=3) as pool:
        failures = [f for f in pool.map(check, CASES) if f]
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    if failures:
        sys.exit("%d columns case(s) failed" % len(failures))
    print("ok")
