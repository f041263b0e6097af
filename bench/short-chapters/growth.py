#!/usr/bin/env python3
"""The growth of a book of many short chapters and of one chapter of many sub-headings: each book
made with `mlf-dev make-book` in a process of its own under an address-space cap, its time and
peak memory printed beside the ratio to the book of half its size. What a page or a heading needs
of the book before it should cost the same however far into the book it stands, so each doubling
should cost about twice as much.

usage: growth.py MLF-DEV WORK [--cap GB] [--chapters N,N,...] [--subheadings N,N,...]
"""
import os
import resource
import subprocess
import sys
import time

CHAPTERS = (250, 500, 1000, 2000)
SUBHEADINGS = (10000, 20000, 40000)


def manuscript(path, chapters, subheadings):
    with open(path, "w") as f:
        f.write("---\ntitle: Short\nauthor: A. Writer\n---\n\n")
        for i in range(1, chapters + 1):
            f.write("# Chapter %d\n\nSome words.\n\n" % i)
        for i in range(1, subheadings + 1):
            f.write("## The road %d\n\n" % i)


def make(tool, path, out, cap):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
    start = time.monotonic()
    proc = subprocess.Popen([tool, "make-book", path, "--out", out], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, preexec_fn=limit)
    output, _ = proc.communicate()
    seconds = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    return seconds, peak, proc.returncode, output.decode(errors="replace")


def main():
    args = sys.argv[1:]
    def option(name, default):
        if name in args:
            i = args.index(name)
            value = args[i + 1]
            del args[i:i + 2]
            return value
        return default
    cap = int(float(option("--cap", "8")) * (1 << 30))
    chapters = [int(n) for n in option("--chapters", ",".join(map(str, CHAPTERS))).split(",") if n]
    subheadings = [int(n) for n in option("--subheadings", ",".join(map(str, SUBHEADINGS))).split(",") if n]
    if len(args) != 2:
        sys.exit(__doc__)
    tool, work = os.path.abspath(args[0]), os.path.abspath(args[1])
    os.makedirs(work, exist_ok=True)
    print("| book | pages | seconds | peak MB | × time | × memory |")
    print("|---|---|---|---|---|---|")
    for kind, sizes in (("chapters", chapters), ("sub-headings", subheadings)):
        last = None
        for n in sizes:
            name = "%d-%s" % (n, kind)
            path = os.path.join(work, name + ".md")
            manuscript(path, n if kind == "chapters" else 1, n if kind == "sub-headings" else 0)
            # Each book in a child of its own, so that its peak memory stands alone.
            runner = [sys.executable, __file__, "--one", tool, path, os.path.join(work, name), str(cap)]
            out = subprocess.run(runner, capture_output=True, text=True).stdout.split()
            seconds, peak, status, pages = float(out[0]), float(out[1]), int(out[2]), out[3]
            ratio = ("%.2f" % (seconds / last[0]), "%.2f" % (peak / last[1])) if last else ("", "")
            shown = pages if status == 0 else "failed (%d)" % status
            print("| %s | %s | %.2f | %.0f | %s | %s |" % (name, shown, seconds, peak, *ratio))
            last = (seconds, peak)


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--one":
        tool, path, out, cap = sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
        seconds, peak, status, output = make(tool, path, out, cap)
        pages = next((line.split()[0] for line in output.splitlines() if " pages, " in line), "?")
        print(seconds, peak, status, pages)
    else:
        main()
