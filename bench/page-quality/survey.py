#!/usr/bin/env python3
"""The page-quality survey: the built-in samples (tables, verse, epigraphs, parts) and a generated
novel with notes, a picture beside the text and a table in every chapter and emphasis inside
words (tools/mlf-dev/tests/page_books.py), English and German, in every theme, in one column and
with every chapter in two columns, at two trims. Each book is typeset as the export typesets it
and measured with `mlf-dev page-quality`. Prints one Markdown table row per book (the page check's
faults counted per page where they stand, the other figures per fault), then the typesetting time
of each book in columns beside the same book in one column; keeps each book's figures under WORK
and all of them in WORK/survey.json.

usage: survey.py MLF-DEV WORK [--only NAME-SUBSTRING] [--trims NAME,NAME] [--words N] [--jobs N]
(trims: 6x9 and 12x19 unless named; 5x8 is 5 x 8 in; the novel has 40000 words unless named)
"""
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "..", "tools", "mlf-dev", "tests")
SAMPLES = os.path.join(HERE, "..", "..", "libs", "app_api", "data", "samples")
sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, TESTS)
import page_books  # noqa: E402

THEMES = ("classic", "literary", "minimal", "modern")
TRIMS = {"6x9": (152.4, 228.6), "5x8": (127.0, 203.2), "12x19": (120.0, 190.0)}
BOOK_TRIMS = ("6x9", "12x19")
# (key in page-quality's answer, column head); the page check's figures first.
FIGURES = (("overprints", "overprint"), ("text_past_block", "past-block"), ("text_past_trim", "past-trim"),
           ("misplaced_notes", "notes-misplaced"), ("short_words_hyphenated_at_page_ends", "short-word-end"),
           ("page_end_hyphens", "page-end-hyph"), ("loose_lines", "loose"), ("running_heads_of_two_lines", "heads2"),
           ("syllable_last_lines", "syllable"), ("syllable_last_lines_of_long_paragraphs", "syllable>2"),
           ("one_word_last_lines", "one-word"), ("uneven_spreads", "uneven"))
PAGE_CHECK = ("overprints", "text_past_block", "text_past_trim")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def imported(tool, work, name, manuscript):
    path = os.path.join(work, name + ".book.json")
    if not os.path.exists(path):
        out = run([tool, "import", manuscript])
        if out.returncode != 0:
            sys.exit("import %s: %s" % (manuscript, out.stderr))
        with open(path, "w") as f:
            json.dump(json.loads(out.stdout)["book"], f)
    with open(path) as f:
        return json.load(f)


def measure(tool, work, book, name, theme, trim, columns):
    label = "%s/%s/%s%s" % (name, theme, trim, "/columns" if columns else "")
    path = os.path.join(work, label.replace("/", "-"))
    book = json.loads(json.dumps(book))
    book["style"]["theme"] = theme
    book["style"]["trim"] = {"width_mm": TRIMS[trim][0], "height_mm": TRIMS[trim][1]}
    if columns:
        book["style"]["params"]["text-columns"] = "all"
    with open(path + ".json", "w") as f:
        json.dump(book, f)
    picture = "%s=%s" % (page_books.PICTURE, os.path.join(work, page_books.PICTURE))
    out = run([tool, "page-quality", path + ".json", "--asset", picture])
    if out.returncode != 0:
        return label, None, out.stderr
    with open(path + ".quality.json", "w") as f:
        f.write(out.stdout)
    return label, json.loads(out.stdout), ""


def option(args, name, default):
    return args[args.index(name) + 1] if name in args else default


def count(q, key):
    """A figure's count, the page check's in pages; None for a figure the tool does not measure."""
    value = q.get(key)
    if value is None:
        return None
    if isinstance(value, list):
        return len(value)
    if key in PAGE_CHECK:
        return len(set(value["pages"]))
    return value["count"]


def main():
    args = sys.argv[1:]
    only = option(args, "--only", "")
    trims = option(args, "--trims", ",".join(BOOK_TRIMS)).split(",")
    words, jobs = int(option(args, "--words", "40000")), int(option(args, "--jobs", "2"))
    valued = ("--only", "--trims", "--words", "--jobs")
    args = [a for i, a in enumerate(args) if a not in valued and (i == 0 or args[i - 1] not in valued)]
    if len(args) != 2 or any(t not in TRIMS for t in trims):
        sys.exit(__doc__)
    tool, work = os.path.abspath(args[0]), os.path.abspath(args[1])
    os.makedirs(work, exist_ok=True)
    books = {}
    for lang in ("en", "de"):
        books["sample-" + lang] = imported(tool, work, "sample-" + lang, os.path.join(SAMPLES, "sample-%s.md" % lang))
        manuscript = os.path.join(work, "novel-%s-%d.md" % (lang, words))
        if not os.path.exists(manuscript):
            page_books.book(lang, manuscript, words)
        books["novel-" + lang] = imported(tool, work, "novel-%s-%d" % (lang, words), manuscript)
    jobs_list = [(name, theme, trim, columns) for name in books for theme in THEMES for trim in trims
                 for columns in (False, True)]
    jobs_list = [j for j in jobs_list if only in "%s/%s/%s%s" % (j[0], j[1], j[2], "/columns" if j[3] else "")]
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda j: measure(tool, work, books[j[0]], *j), jobs_list))
    with open(os.path.join(work, "survey.json"), "w") as f:
        json.dump({label: q for label, q, _ in results}, f, indent=1)
    print("| book | pages | passes | ms | settled | " + " | ".join(h for _, h in FIGURES) + " | warnings |")
    print("|---" * (len(FIGURES) + 6) + "|")
    times = {}
    for label, q, error in results:
        if q is None:
            print("| %s | failed: %s |" % (label, error.strip().splitlines()[0] if error.strip() else "?"))
            continue
        times[label] = round(q["typeset_ms"]) if "typeset_ms" in q else None
        cells = ["–" if count(q, key) is None else str(count(q, key)) for key, _ in FIGURES]
        print("| %s | %d | %s | %s | %s | %s | %d |" % (label, q["pages"], q.get("passes", "–"), times[label],
                                                       "yes" if q["converged"] else "NO", " | ".join(cells),
                                                       q["warnings"]["count"]))
    print()
    print("| book | ms, one column | ms, columns | columns / one |")
    print("|---|---|---|---|")
    for label, ms in times.items():
        if label.endswith("/columns") or label + "/columns" not in times:
            continue
        cols = times[label + "/columns"]
        ratio = "%.2f" % (cols / ms) if ms and cols else "–"
        print("| %s | %s | %s | %s |" % (label, ms, cols, ratio))


if __name__ == "__main__":
    main()
