#!/usr/bin/env python3
"""The growth of a book with a long title or a long heading: a book title of many words (set on
the half title, the title page, in the running heads and the PDF's details), a chapter heading of
many words (set on its opener, in the running heads, the contents and the outline), and beside
them a long subtitle, part title, sub-heading and chapter epigraph. Each book is made with
`mlf-dev make-book` in a process of its own under an address-space cap; its time and peak memory
are printed beside the ratio to the book of half as many words, which should be about 2.

usage: growth.py MLF-DEV WORK [--cap GB] [--titles N,...] [--headings N,...] [--subtitles N,...]
                 [--parts N,...] [--subheadings N,...] [--epigraphs N,...]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import growth_run  # noqa: E402

TITLES = (10000, 20000, 40000)
HEADINGS = (20000, 40000)
WORDS = ("the road north ran over hills and through an old wood where winter came early and "
         "stayed long while lanterns burned in windows of quiet houses").split()


def words(n):
    # A fixed walk through the words, so that every run sets the same text.
    return " ".join(WORDS[(i * 7 + i // len(WORDS)) % len(WORDS)] for i in range(n))


def manuscript(path, kind, n):
    long = words(n)
    title = long if kind == "titles" else "Short"
    subtitle = "subtitle: %s\n" % long if kind == "subtitles" else ""
    with open(path, "w") as f:
        f.write("---\ntitle: %s\n%sauthor: A. Writer\n---\n\n" % (title, subtitle))
        if kind == "parts":
            f.write("# Part One: %s\n\n" % long)
        f.write("# %s\n\n" % (long if kind == "headings" else "Chapter 1"))
        if kind == "epigraphs":
            f.write(":::epigraph\n%s\n— A. Writer\n:::\n\n" % long)
        f.write("Some words.\n\n")
        if kind == "subheadings":
            f.write("## %s\n\nMore words.\n\n" % long)
        f.write("# Chapter 2\n\nThe end of the road.\n")


def main():
    args = sys.argv[1:]
    cap = int(float(growth_run.option(args, "--cap", "8")) * (1 << 30))
    kinds = [("titles", growth_run.sizes(args, "--titles", TITLES)),
             ("headings", growth_run.sizes(args, "--headings", HEADINGS)),
             ("subtitles", growth_run.sizes(args, "--subtitles", ())),
             ("parts", growth_run.sizes(args, "--parts", ())),
             ("subheadings", growth_run.sizes(args, "--subheadings", ())),
             ("epigraphs", growth_run.sizes(args, "--epigraphs", ()))]
    if len(args) != 2:
        sys.exit(__doc__)
    tool, work = os.path.abspath(args[0]), os.path.abspath(args[1])
    os.makedirs(work, exist_ok=True)
    growth_run.table(os.path.abspath(__file__), tool, work, cap, [k for k in kinds if k[1]], manuscript)


if __name__ == "__main__":
    if not growth_run.child_main(sys.argv):
        main()
