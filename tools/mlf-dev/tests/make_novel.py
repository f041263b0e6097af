#!/usr/bin/env python3
"""Writes a long novel as a Markdown manuscript for the page-quality checks and survey: English
or German, at least the given number of words, titled chapters whose titles run from one word to
a line and more under a long book title, paragraphs of one line to many, dialogue, and the
language's long words. The text is made from a fixed seed, so the same arguments always give the
same book.

With --notes, some paragraphs end in a footnote of a sentence or two (drawn apart, so that the
text itself is the same with them as without).

usage: make_novel.py en|de OUT.md [WORDS] [--notes]
"""
import random
import sys

WORDS = {
    "en": {
        "nouns": "road river lantern ledger orchard harvest window kitchen mountain carrier weather "
                 "morning evening winter summer shoulder question answer stranger neighbour promise "
                 "document boundary threshold wilderness inheritance conversation recollection "
                 "circumstance apprenticeship understanding disappointment correspondence "
                 "responsibility misunderstanding".split(),
        "verbs": "walked carried remembered considered wondered answered gathered listened "
                 "hesitated recognised understood disappeared interrupted accompanied "
                 "complicated negotiated".split(),
        "adjectives": "quiet narrow heavy silver ordinary remarkable unreasonable extraordinary "
                      "comfortable unexpected inconsiderate indistinguishable".split(),
        "small": "the a of and to in that it with as for on at by from".split(),
        "names": "Ilse Tobin Aurel Marta Jonas Wendeline Corrow".split(),
        "said": "said", "asked": "asked", "chapter": "Chapter",
        "quotes": ("\u201c", "\u201d"),
        "title": "The Long Orchard Road of Many Seasons and Small Mercies",
        "author": "Hester Quayle",
        "titles": ["Thaw", "The Ledger", "What the Margins Said", "A Carrier at the Door",
                   "The Long Orchard Road of Many Seasons and Small Mercies",
                   "Counting", "Rain Over the Salt Pans, and What the River Carried Down Afterwards",
                   "The Council of Seven Houses", "Frost", "An Inventory of Everything That Was Lost "
                   "Between the High Pass and the Sea in the Winter of the Broken Bridge",
                   "Letters", "Night Crossing", "The Stranger Who Knew Every Name in the Valley",
                   "Harvest", "The Return"],
    },
    "de": {
        "nouns": "Straße Fluss Laterne Kopfkissen Fährhaus Obstgarten Fenster Küche Gebirge "
                 "Wetter Morgen Abend Winter Sommer Schulter Frage Antwort Fremde Nachbarin "
                 "Versprechen Grenze Schwelle Wildnis Erbschaft Unterhaltung Erinnerung "
                 "Umstände Lehrzeit Verständnis Enttäuschung Briefwechsel Verantwortung "
                 "Missverständnis Donaudampfschifffahrt Kirchturmuhr Holzfällerhütte "
                 "Geschwindigkeitsbegrenzung Nachmittagssonne Fährmannstochter".split(),
        "verbs": "ging trug erinnerte überlegte wunderte antwortete sammelte lauschte zögerte "
                 "erkannte verstand verschwand unterbrach begleitete verhandelte".split(),
        "adjectives": "leise schmal schwer silbern gewöhnlich bemerkenswert unvernünftig "
                      "außergewöhnlich gemütlich unerwartet rücksichtslos unverwechselbar".split(),
        "small": "der die das und zu in dass es mit als für auf an von aus".split(),
        "names": "Ilse Tobias Aurel Marta Jonas Wendeline Korrow".split(),
        "said": "sagte", "asked": "fragte", "chapter": "Kapitel",
        "quotes": ("\u201e", "\u201c"),
        "title": "Der lange Weg durch den Obstgarten der vielen Jahreszeiten und kleinen Gnaden",
        "author": "Hedda Quast",
        "titles": ["Tauwetter", "Das Buch", "Was an den Rändern stand", "Ein Träger an der Tür",
                   "Der lange Weg durch den Obstgarten der vielen Jahreszeiten und kleinen Gnaden",
                   "Zählen", "Regen über den Salzpfannen und was der Fluss danach herabtrug",
                   "Der Rat der sieben Häuser", "Frost", "Ein Verzeichnis von allem, was zwischen "
                   "dem hohen Pass und dem Meer im Winter der gebrochenen Brücke verloren ging",
                   "Briefe", "Nachtüberfahrt", "Die Fremde, die jeden Namen im Tal kannte",
                   "Ernte", "Die Rückkehr"],
    },
}


def sentence(w, rng):
    words = []
    for _ in range(rng.randint(6, 22)):
        kind = rng.choices(["small", "nouns", "verbs", "adjectives", "names"], [5, 4, 2, 2, 1])[0]
        words.append(rng.choice(w[kind]))
    text = " ".join(words)
    if rng.random() < 0.3:
        cut = rng.randint(1, len(words) - 1)
        text = " ".join(words[:cut]) + ", " + " ".join(words[cut:])
    return text[0].upper() + text[1:] + rng.choice([".", ".", ".", "?", "!"])


def paragraph(w, rng):
    if rng.random() < 0.25:
        open_, close = w["quotes"]
        line = sentence(w, rng)
        return "%s%s%s %s %s." % (open_, line, close, w["said"], rng.choice(w["names"]))
    return " ".join(sentence(w, rng) for _ in range(rng.choice([1, 2, 3, 4, 5, 6, 8])))


def novel(lang, target, notes=False):
    w = WORDS[lang]
    rng = random.Random(46 + len(lang))
    note_rng = random.Random(7 + len(lang))
    out = ["---", "title: " + w["title"], "author: " + w["author"], "lang: " + lang, "---", ""]
    count, chapter, note = 0, 0, 0
    while count < target:
        chapter += 1
        title = w["titles"][(chapter - 1) % len(w["titles"])]
        out += ["# %s %d: %s" % (w["chapter"], chapter, title), ""]
        for _ in range(rng.randint(25, 45)):
            p = paragraph(w, rng)
            count += len(p.split())
            if notes and note_rng.random() < 0.15:
                note += 1
                text = " ".join(sentence(w, note_rng) for _ in range(note_rng.choice([1, 1, 2, 3])))
                out += [p + "[^n%d]" % note, "", "[^n%d]: %s" % (note, text), ""]
            else:
                out += [p, ""]
    return "\n".join(out)


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--notes"]
    if len(args) not in (2, 3) or args[0] not in WORDS:
        sys.exit(__doc__)
    target = int(args[2]) if len(args) == 3 else 40000
    with open(args[1], "w", encoding="utf-8") as f:
        f.write(novel(args[0], target, "--notes" in sys.argv[1:]))
