#!/usr/bin/env python3
"""Writes a short Markdown book whose notes the engine alone sets apart from their marks: one
chapter of plain paragraphs, each with a short note after its third word (a mark on the
paragraph's first line) or a few words before its end (a mark near its last two lines), the
lengths drawn from a fixed seed. A mark's line that the widow and orphan rules move to the next
page with the line kept beside it leaves its note's text behind; at 6 x 9 in several notes
stand at the foot of the page before their marks unless the typesetting run moves them
(60 paragraphs unless PARAGRAPHS says otherwise).

usage: notes_book.py OUT.md [PARAGRAPHS]
"""
import random
import sys

WORDS = ("the a of and to in road river lantern ledger orchard harvest window kitchen mountain "
         "carrier weather morning evening winter remembered considered wondered answered gathered "
         "quiet narrow heavy silver ordinary").split()


def book(paragraphs):
    rng = random.Random(3)
    text = lambda n: " ".join(rng.choice(WORDS) for _ in range(n))
    out = ["---", "title: Notes at the Foot", "author: Hester Quayle", "lang: en", "---", "",
           "# Chapter 1", ""]
    notes = []
    for p in range(paragraphs):
        n = rng.randint(25, 110)
        words = text(n).split()
        at = 2 if p % 2 == 0 else max(2, n - rng.randint(4, 12))
        words[at] += "[^%d]" % (p + 1)
        notes.append("[^%d]: %s." % (p + 1, text(rng.randint(6, 30)).capitalize()))
        out += [" ".join(words).capitalize() + ".", ""]
    return "\n".join(out + notes) + "\n"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write(book(int(sys.argv[2]) if len(sys.argv) == 3 else 60))


if __name__ == "__main__":
    main()
