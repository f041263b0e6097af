#!/usr/bin/env python3
"""What a book's page-end passes cost beside the engine's own compile: each book is typeset as
`mlf-dev typeset --pdf` does (its final sources kept), then those final sources are compiled bare
(`mlf-dev compile --pdf`), the two in turn, each under /usr/bin/time. Prints per book the pages,
the passes, the ranges of wall time and peak memory of both, and the ratios of their means.

The books (6 x 9 in, classic): a 150,000-word novel with notes; 20,000 notes on 60,000 words
(one every third word); a 100,000-word novel with every chapter in two columns. They are made
once under WORK and kept. Run it under the heavy-job lock: the dense book takes 4 GB.

usage: against_bare.py MLF-DEV WORK [--rounds N] [--bare MLF-DEV] [--only NAME]
"""
import json
import os
import random
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_NOVEL = os.path.join(HERE, "..", "..", "tools", "mlf-dev", "tests", "make_novel.py")
TRIM = {"width_mm": 152.4, "height_mm": 228.6}


def dense_notes(path, words, every):
    """A manuscript of plain sentences with a note on every `every`-th word of each line."""
    rng = random.Random(5)
    vocabulary = ("the a of and to in road river lantern ledger orchard harvest window kitchen mountain "
                  "carrier weather morning evening winter remembered considered wondered answered "
                  "gathered quiet narrow heavy silver ordinary").split()
    lines = ["---", "title: Dense Notes", "author: Test", "lang: en", "---", ""]
    notes = []
    count = chapter = 0
    while count < words:
        if count % 3000 == 0:
            chapter += 1
            lines += ["# Chapter %d" % chapter, ""]
        line = [rng.choice(vocabulary) for _ in range(30)]
        for i in range(every - 1, 30, every):
            notes.append("[^%d]: %s." % (len(notes) + 1, " ".join(
                rng.choice(vocabulary) for _ in range(rng.randint(4, 10))).capitalize()))
            line[i] += "[^%d]" % len(notes)
        lines += [" ".join(line).capitalize() + ".", ""]
        count += 30
    with open(path, "w") as f:
        f.write("\n".join(lines + notes) + "\n")


def book(tool, work, name, make, params):
    path = os.path.join(work, name + ".json")
    if os.path.exists(path):
        return path
    manuscript = os.path.join(work, name + ".md")
    make(manuscript)
    out = subprocess.run([tool, "import", manuscript], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("import %s: %s" % (manuscript, out.stderr))
    value = json.loads(out.stdout)["book"]
    value["style"]["theme"] = "classic"
    value["style"]["trim"] = TRIM
    value["style"].setdefault("params", {}).update(params)
    with open(path, "w") as f:
        json.dump(value, f)
    return path


def novel(words, notes):
    extra = ["--notes"] if notes else []
    return lambda out: subprocess.run([sys.executable, MAKE_NOVEL, "en", out, str(words)] + extra, check=True)


BOOKS = (
    ("novel-notes-150000", novel(150000, True), {}),
    ("dense-notes-60000", lambda out: dense_notes(out, 60000, 3), {}),
    ("novel-columns-100000", novel(100000, False), {"text-columns": "all"}),
)


def timed(args):
    out = subprocess.run(["/usr/bin/time", "-v"] + args, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(out.stderr[-3000:])
    wall = re.search(r"Elapsed \(wall clock\) time.*: (\S+)", out.stderr).group(1).split(":")
    seconds = float(wall[-1]) + 60 * (float(wall[-2]) if len(wall) > 1 else 0)
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", out.stderr).group(1)) / 1e6
    return seconds, peak, out.stdout


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    tool, work = argv[1], argv[2]
    rounds, bare_tool, only = 3, tool, None
    rest = argv[3:]
    while rest:
        flag, value, rest = rest[0], rest[1] if len(rest) > 1 else None, rest[2:]
        if value is None:
            sys.exit(__doc__)
        if flag == "--rounds":
            rounds = int(value)
        elif flag == "--bare":
            bare_tool = value
        elif flag == "--only":
            only = value
        else:
            sys.exit(__doc__)
    os.makedirs(work, exist_ok=True)
    span = lambda xs: "%.2f-%.2f" % (min(xs), max(xs))
    mean = lambda xs: sum(xs) / len(xs)
    for name, make, params in BOOKS:
        if only and only not in name:
            continue
        path = book(tool, work, name, make, params)
        run_dir = os.path.join(work, name)
        runs, bares = [], []
        for _ in range(rounds):
            seconds, peak, out = timed([tool, "typeset", path, "--pdf", run_dir + ".pdf", "--sources", run_dir])
            runs.append((seconds, peak))
            answer = json.loads(out)
            bares.append(timed([bare_tool, "compile", run_dir, "--pdf", run_dir + ".bare.pdf"])[:2])
        print("%s: %s pages, %s passes | run %s s %s GB | bare %s s %s GB | time x%.2f, memory x%.2f" % (
            name, answer.get("pages"), answer.get("passes"), span([r[0] for r in runs]), span([r[1] for r in runs]),
            span([b[0] for b in bares]), span([b[1] for b in bares]),
            mean([r[0] for r in runs]) / mean([b[0] for b in bares]),
            mean([r[1] for r in runs]) / mean([b[1] for b in bares])), flush=True)


if __name__ == "__main__":
    main(sys.argv)
