#!/usr/bin/env python3
"""The page-quality survey: the built-in samples and a long generated novel (English and German)
in every theme at two trims, and the samples set in columns at two trims, each generated with `mlf-dev
generate` and measured with `mlf-dev page-quality`. Prints one Markdown table row per book and
keeps each book's sources, figures and (with --pdf) PDF under WORK.

usage: survey.py MLF-DEV WORK [--pdf] [--only NAME-SUBSTRING] [--trims NAME,NAME]
(trims: 6x9 and 5x8 unless named; 12x19 is 12 x 19 cm)
"""
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
NOVEL = os.path.join(HERE, "..", "..", "tools", "mlf-dev", "tests", "make_novel.py")
SAMPLES = os.path.join(HERE, "..", "..", "libs", "app_api", "data", "samples")
THEMES = ("classic", "literary", "minimal", "modern")
TRIMS = {"6x9": (152.4, 228.6), "5x8": (127.0, 203.2), "12x19": (120.0, 190.0)}
BOOK_TRIMS = ("6x9", "5x8")
COLUMN_TRIMS = ("6x9", "12x19")
FIGURES = ("running_heads_of_two_lines", "syllable_last_lines", "syllable_last_lines_of_long_paragraphs",
           "one_word_last_lines", "loose_lines", "page_end_hyphens", "uneven_spreads")
SHORT = ("heads2", "syllable", "syllable>2", "one-word", "loose", "page-end-hyph", "uneven")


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


def measure(tool, work, book, name, theme, trim, params, pdf):
    label = "%s/%s/%s%s" % (name, theme, trim, "/columns" if params else "")
    folder = os.path.join(work, label.replace("/", "-"))
    book = json.loads(json.dumps(book))
    book["style"]["theme"] = theme
    book["style"]["trim"] = {"width_mm": TRIMS[trim][0], "height_mm": TRIMS[trim][1]}
    book["style"]["params"].update(params)
    os.makedirs(folder, exist_ok=True)
    with open(folder + ".json", "w") as f:
        json.dump(book, f)
    gen = run([tool, "generate", folder + ".json", "--out", folder])
    if gen.returncode != 0:
        return label, None, gen.stderr
    out = run([tool, "page-quality", folder])
    if out.returncode != 0:
        return label, None, out.stderr
    with open(folder + ".quality.json", "w") as f:
        f.write(out.stdout)
    if pdf:
        run([tool, "compile", folder, "--pdf", folder + ".pdf"])
    return label, json.loads(out.stdout), ""


def main():
    args = sys.argv[1:]
    pdf = "--pdf" in args
    only = args[args.index("--only") + 1] if "--only" in args else ""
    trims = args[args.index("--trims") + 1].split(",") if "--trims" in args else list(BOOK_TRIMS)
    valued = ("--only", "--trims")
    args = [a for i, a in enumerate(args) if a != "--pdf" and a not in valued and (i == 0 or args[i - 1] not in valued)]
    if len(args) != 2:
        sys.exit(__doc__)
    tool, work = os.path.abspath(args[0]), os.path.abspath(args[1])
    os.makedirs(work, exist_ok=True)
    books = {}
    for lang in ("en", "de"):
        books["sample-" + lang] = imported(tool, work, "sample-" + lang, os.path.join(SAMPLES, "sample-%s.md" % lang))
        manuscript = os.path.join(work, "novel-%s.md" % lang)
        if not os.path.exists(manuscript):
            subprocess.run([sys.executable, NOVEL, lang, manuscript], check=True)
        books["novel-" + lang] = imported(tool, work, "novel-" + lang, manuscript)
    jobs = []
    for name, book in books.items():
        for theme in THEMES:
            for trim in trims:
                jobs.append((name, theme, trim, {}))
            if name.startswith("sample"):
                for trim in COLUMN_TRIMS:
                    jobs.append((name, theme, trim, {"text-columns": "all"}))
    jobs = [j for j in jobs if only in "%s/%s/%s" % j[:3]]
    with ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(lambda j: measure(tool, work, books[j[0]], *j, pdf), jobs))
    print("| book | pages | converged | " + " | ".join(SHORT) + " | warnings |")
    print("|---" * (len(SHORT) + 4) + "|")
    for label, q, error in results:
        if q is None:
            print("| %s | failed: %s |" % (label, error.strip().splitlines()[0] if error.strip() else "?"))
            continue
        cells = [str(q[f]["count"]) for f in FIGURES]
        print("| %s | %d | %s | %s | %d |" % (label, q["pages"], "yes" if q["converged"] else "NO",
                                            " | ".join(cells), q["warnings"]["count"]))


if __name__ == "__main__":
    main()
