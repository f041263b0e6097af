"""The page check over a small set of books, run by page_check.sh (tool, work folder): the
manuscripts of page_books.py (notes, a picture beside the text and a table in every chapter,
emphasis inside words, a long compound before a note mark) in English and German, a few themes,
one and two columns, two trims, each typeset as the export typesets it and read by `mlf-dev
page-quality`. A book fails on any text drawn over other text, any text past the trim and any
note whose entry stands on another page than its mark.

usage: page_check.py MLF-DEV WORK [--words N] [--jobs N] [--only TEXT]
"""
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, HERE)
import page_books  # noqa: E402

TRIMS = {"12x19cm": (120.0, 190.0), "6x9in": (152.4, 228.6)}
# (language, theme, trim, columns, other design values)
BOOKS = [
    ("en", "modern", "12x19cm", True, {}),
    ("de", "classic", "12x19cm", True, {"initial": "dropped"}),
    ("en", "literary", "6x9in", False, {}),
    ("de", "minimal", "6x9in", False, {}),
    ("de", "modern", "6x9in", True, {}),
]
# Figures that fail a book when they are not empty, by their name in page-quality's answer: an
# object with "count" and "found", or a plain list. A figure the answer does not hold is not
# measured by this tool.
FAILING = ("overprints", "text_past_trim", "misplaced_notes")


def option(args, name, default):
    return args[args.index(name) + 1] if name in args else default


def imported(tool, work, lang, words):
    manuscript = page_books.book(lang, os.path.join(work, "book-%s.md" % lang), words)
    out = subprocess.run([tool, "import", manuscript], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)["book"]


def faults(answer):
    """(figure, fault) of each fault that fails a book."""
    found = []
    for key in FAILING:
        value = answer.get(key)
        if isinstance(value, list):
            found += [(key, f) for f in value]
        elif isinstance(value, dict) and value.get("count"):
            found += [(key, f) for f in value.get("found") or [value]]
    return found


def check(tool, work, books, job):
    lang, theme, trim, columns, values = job
    name = "%s-%s-%s%s" % (lang, theme, trim, "-columns" if columns else "")
    book = json.loads(json.dumps(books[lang]))
    book["style"]["theme"] = theme
    book["style"]["trim"] = {"width_mm": TRIMS[trim][0], "height_mm": TRIMS[trim][1]}
    book["style"]["params"].update(values)
    if columns:
        book["style"]["params"]["text-columns"] = "all"
    path = os.path.join(work, name + ".json")
    with open(path, "w") as f:
        json.dump(book, f)
    run = subprocess.run([tool, "page-quality", path, "--asset", "%s=%s" % (page_books.PICTURE, os.path.join(work, page_books.PICTURE))],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return name, None, run.stderr.strip()
    with open(os.path.join(work, name + ".quality.json"), "w") as f:
        f.write(run.stdout)
    return name, json.loads(run.stdout), run.stderr.strip()


def main():
    args = sys.argv[1:]
    if len(args) < 2 or args[0].startswith("--") or args[1].startswith("--"):
        sys.exit(__doc__)
    words, jobs, only = int(option(args, "--words", "2500")), int(option(args, "--jobs", "2")), option(args, "--only", "")
    tool, work = os.path.abspath(args[0]), os.path.abspath(args[1])
    os.makedirs(work, exist_ok=True)
    books = {lang: imported(tool, work, lang, words) for lang in ("en", "de")}
    chosen = [b for b in BOOKS if only in "%s-%s-%s" % b[:3]]
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda job: check(tool, work, books, job), chosen))
    failed = 0
    for name, answer, summary in results:
        if answer is None:
            failed += 1
            print("FAIL: %s: %s" % (name, summary), file=sys.stderr)
            continue
        found = faults(answer)
        print("%s: %s" % (name, summary.splitlines()[-1] if summary else ""))
        if found:
            failed += 1
            for key, f in found:
                print("FAIL: %s: %s %s" % (name, key, json.dumps(f, ensure_ascii=False)), file=sys.stderr)
    if failed:
        sys.exit("%d of %d books fail the page check" % (failed, len(results)))
    print("ok")


if __name__ == "__main__":
    main()
