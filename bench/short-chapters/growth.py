#!/usr/bin/env python3
"""The growth of a book of many short chapters and of one chapter of many sub-headings: each book
made with `mlf-dev make-book` in a process of its own under an address-space cap, its time and
peak memory printed beside the ratio to the book of half its size. What a page or a heading needs
of the book before it should cost the same however far into the book it stands, so each doubling
should cost about twice as much.

usage: growth.py MLF-DEV WORK [--cap GB] [--chapters N,N,...] [--subheadings N,N,...]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import growth_run  # noqa: E402

CHAPTERS = (250, 500, 1000, 2000)
SUBHEADINGS = (10000, 20000, 40000)


def manuscript(path, kind, n):
    chapters, subheadings = (n, 0) if kind == "chapters" else (1, n)
    with open(path, "w") as f:
        f.write("---\ntitle: Short\nauthor: A. Writer\n---\n\n")
        for i in range(1, chapters + 1):
            f.write("# Chapter %d\n\nSome words.\n\n" % i)
        for i in range(1, subheadings + 1):
            f.write("## The road %d\n\n" % i)


def main():
    args = sys.argv[1:]
    cap = int(float(growth_run.option(args, "--cap", "8")) * (1 << 30))
    chapters = growth_run.sizes(args, "--chapters", CHAPTERS)
    subheadings = growth_run.sizes(args, "--subheadings", SUBHEADINGS)
    if len(args) != 2:
        sys.exit(__doc__)
    tool, work = os.path.abspath(args[0]), os.path.abspath(args[1])
    os.makedirs(work, exist_ok=True)
    growth_run.table(os.path.abspath(__file__), tool, work, cap,
                     (("chapters", chapters), ("sub-headings", subheadings)), manuscript)


if __name__ == "__main__":
    if not growth_run.child_main(sys.argv):
        main()
