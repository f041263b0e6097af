"""Columns runs that open under a sub-heading at several heights low on a page, typeset through
`mlf-dev typeset --sources` and compiled again to read where the runs and their lines landed."""
import json, os, statistics, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

TOOL, WORK = sys.argv[1:3]
THEMES = ("classic", "literary", "minimal", "modern")
SPREAD = ("The carriers came down from the pass in a long line, each with a mule and a story, and "
          "the keeper wrote both into the ledger before the light went. ")
failures = []


def para(text):
    return {"type": "paragraph", "content": [{"type": "text", "text": text}]}


def heading(text):
    return {"type": "heading", "level": 1, "content": [{"type": "text", "text": text}]}


def book(theme, lines_before):
    """Short lines push the first sub-heading down the page; a run of nine paragraphs under it
    crosses the page, and a short run under the second sub-heading ends the chapter."""
    blocks = [para(SPREAD * 2)] + [para("Line %d." % i) for i in range(lines_before)]
    blocks += [heading("Under the pass")] + [para(SPREAD * (1 + i % 2)) for i in range(9)]
    blocks += [heading("After")] + [para(SPREAD) for _ in range(3)]
    section = {"kind": "chapter", "numbering": {"type": "auto"}, "title": "The Pass", "blocks": blocks,
               "epigraph": {"text": [{"type": "text", "text": "Every road is a ledger."}], "attribution": "A. Keeper"}}
    return {"format_version": 2, "metadata": {"title": "Columns", "authors": ["Ann Writer"], "lang": "en"},
            "sections": [section],
            "style": {"theme": theme, "trim": {"width_mm": 120, "height_mm": 190},
                      "params": {"text-columns": "subheadings"}}}


def column_end(items, lo, hi, pitch):
    """The lowest baseline of the lines between x lo and hi that follow on from the first."""
    ys = sorted(t["y"] for t in items if lo - 1 <= t["x"] and t["x"] + t["width"] <= hi + 1)
    if not ys:
        return None
    last = ys[0]
    for y in ys[1:]:
        if y - last > 1.5 * pitch:
            break
        last = y
    return last


def short_runs(out):
    """(run, lines short) of each two-column run whose last column ends more than two lines
    above its first on the page where the run ends."""
    starts, ends = out["labels"]["vellar-cols-start"], out["labels"]["vellar-cols-end"]
    found = []
    for i, (start, end) in enumerate(zip(starts, ends)):
        page = out["texts"][end["page"]]
        size = statistics.mode(round(t["size"], 1) for t in page)
        ys = sorted({round(t["y"], 1) for t in page})
        pitch = statistics.median(b - a for a, b in zip(ys, ys[1:]) if b - a > 5)
        top = start["y"] if start["page"] == end["page"] else 0
        following = starts[i + 1] if i + 1 < len(starts) and starts[i + 1]["page"] == end["page"] else None
        # The next run's sub-heading stands more than two lines above its start.
        bottom = following["y"] - 2.5 * pitch if following else float("inf")
        items = [t for t in page if top - 1 < t["y"] < bottom and abs(t["size"] - size) < 0.2]
        xs = sorted(t["x"] for t in items)
        second = min((x for x in xs if x > xs[0] + 60), default=None)
        if second is None:
            found.append((start["value"]["run"], "one column only"))
            continue
        first_end = column_end(items, xs[0], second - 8, pitch)
        last_end = column_end(items, second, float("inf"), pitch)
        short = (first_end - last_end) / pitch
        if short > 2.05:
            found.append((start["value"]["run"], round(short, 2)))
    return found


def check(case):
    theme, lines_before = case
    where = "%s, %d lines before" % (theme, lines_before)
    folder = os.path.join(WORK, "%s-%d" % case)
    os.makedirs(folder)
    path = os.path.join(folder, "book.json")
    with open(path, "w") as f:
        json.dump(book(theme, lines_before), f)
    run = subprocess.run([TOOL, "typeset", path, "--sources", os.path.join(folder, "src")], capture_output=True, text=True)
    if run.returncode != 0:
        return where + ": " + run.stderr.strip()
    if json.loads(run.stdout)["warnings"]:
        return where + ": " + json.loads(run.stdout)["warnings"].strip().splitlines()[0]
    run = subprocess.run([TOOL, "compile", os.path.join(folder, "src"), "--theme", theme, "--texts",
                          "--query", "vellar-cols-start", "--query", "vellar-cols-end"], capture_output=True, text=True)
    if run.returncode != 0:
        return where + ": " + run.stderr.strip()
    out = json.loads(run.stdout)
    if len(out["labels"]["vellar-cols-start"]) != 2 or len(out["labels"]["vellar-cols-end"]) != 2:
        return where + ": runs marked %s" % out["labels"]
    if short_runs(out):
        return where + ": last columns short (run, lines): %s" % short_runs(out)
    return None


# At these heights the first run opens on the page's last lines, and a run that jumped to the
# next page below its sub-heading used to be set back and forth.
CASES = [(theme, n) for theme in THEMES for n in (14, 16, 18)]
with ThreadPoolExecutor(max_workers=3) as pool:
    failures = [f for f in pool.map(check, CASES) if f]
for f in failures:
    print("FAIL:", f, file=sys.stderr)
if failures:
    sys.exit("%d columns case(s) failed" % len(failures))
print("ok")
