#!/usr/bin/env python3
"""Draws the pictures of the design catalogue: one small page sketch per value of the design
parameters the interface offers as pictures, 240 pixels wide, written as PNG files to
data/presets/PARAM/VALUE.png. Run from anywhere; it writes beside this script's library."""

import os
import struct
import zlib

WIDTH = 240
PAPER = (250, 248, 243)
INK = (58, 56, 52)
GREY = (170, 166, 158)
ACCENT = (142, 58, 44)

HEIGHTS = {
    "chapter-opener": 167, "folio": 105, "head-style": 60, "initial": 72, "scene-break": 67,
    "small-caps-spacing": 72, "subheading-second-style": 80, "subheading-space": 80,
    "subheading-style": 80, "subheading-third-style": 80,
}


class Canvas:
    def __init__(self, height):
        self.h = height
        self.px = [[PAPER] * WIDTH for _ in range(height)]

    def rect(self, x, y, w, h, colour):
        for yy in range(max(0, y), min(self.h, y + h)):
            row = self.px[yy]
            for xx in range(max(0, x), min(WIDTH, x + w)):
                row[xx] = colour

    def slant(self, x, y, w, h, colour):
        # A bar leaning right, as italic type does.
        for i in range(h):
            shift = (h - i) // 3
            self.rect(x + shift, y + i, w, 1, colour)

    def diamond(self, cx, cy, r, colour, hollow=False):
        for dy in range(-r, r + 1):
            span = r - abs(dy)
            if hollow and span > 1:
                self.rect(cx - span, cy + dy, 2, 1, colour)
                self.rect(cx + span - 1, cy + dy, 2, 1, colour)
            else:
                self.rect(cx - span, cy + dy, 2 * span + 1, 1, colour)

    def lines(self, x, y, count, step=8, width=WIDTH - 40, last_short=True):
        for i in range(count):
            w = width - (width // 3 if last_short and i == count - 1 else 0)
            self.rect(x, y + i * step, w, 3, GREY)

    def png(self):
        raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", WIDTH, self.h, 8, 2, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def chapter_opener(c, value):
    if value == "flush-left":
        c.rect(20, 30, 110, 9, INK)
    elif value == "italic-title":
        c.slant(60, 28, 120, 11, INK)
    elif value == "number-alone":
        c.rect(108, 20, 24, 30, INK)
    else:
        c.rect(55, 30, 130, 9, INK)
    c.lines(20, 75, 10)


def folio(c, value):
    c.lines(20, 20, 8)
    if value == "bottom-center":
        c.rect(112, 90, 16, 5, ACCENT)
    elif value == "bottom-outside":
        c.rect(204, 90, 16, 5, ACCENT)
    else:
        c.rect(204, 8, 16, 5, ACCENT)


def head_style(c, value):
    if value == "caps":
        c.rect(60, 25, 120, 10, INK)
    elif value == "italic":
        c.slant(70, 23, 100, 12, INK)
    else:
        c.rect(75, 27, 90, 7, INK)


def initial(c, value):
    if value == "dropped":
        c.rect(20, 14, 26, 26, ACCENT)
        for i in range(3):
            c.rect(52, 14 + i * 10, 168, 3, GREY)
        c.lines(20, 44, 3, step=10)
    elif value == "raised":
        c.rect(20, 4, 20, 24, ACCENT)
        c.rect(44, 25, 176, 3, GREY)
        c.lines(20, 35, 4, step=10)
    else:
        c.lines(20, 14, 6, step=10)


def scene_break(c, value):
    c.lines(20, 8, 2)
    c.lines(20, 48, 2)
    mid = 120
    if value == "asterisk":
        c.rect(mid - 4, 31, 9, 3, INK)
        c.rect(mid - 1, 28, 3, 9, INK)
    elif value == "asterism":
        c.rect(mid - 2, 27, 4, 4, INK)
        c.rect(mid - 8, 35, 4, 4, INK)
        c.rect(mid + 4, 35, 4, 4, INK)
    elif value == "dinkus":
        for dx in (-16, 0, 16):
            c.rect(mid + dx - 2, 31, 4, 4, INK)
    elif value == "fleuron":
        c.diamond(mid, 33, 6, ACCENT)
    elif value == "fleurons":
        for dx in (-18, 0, 18):
            c.diamond(mid + dx, 33, 5, ACCENT)
    elif value == "image":
        c.rect(mid - 20, 26, 40, 14, GREY)
        c.rect(mid - 18, 28, 36, 10, ACCENT)
    elif value == "lozenge":
        c.diamond(mid, 33, 7, INK, hollow=True)
    elif value == "rule":
        c.rect(mid - 30, 32, 60, 2, INK)


def small_caps_spacing(c, value):
    gap = 3 if value == "normal" else 8
    x = 20
    for _ in range(9):
        c.rect(x, 30, 10, 8, INK)
        x += 10 + gap
    c.rect(x + 6, 34, 80, 3, GREY)


def subheading(c, value):
    c.lines(20, 8, 2)
    if value == "bold-sans":
        c.rect(20, 34, 100, 8, INK)
    elif value == "italic":
        c.slant(20, 32, 100, 10, INK)
    elif value == "small-caps":
        c.rect(20, 36, 90, 5, INK)
    else:
        c.rect(20, 35, 100, 6, ACCENT)
    c.lines(20, 56, 2)


def subheading_space(c, value):
    c.lines(20, 6, 2)
    top = 28 if value == "normal" else 34
    c.rect(20, top, 100, 6, INK)
    c.lines(20, top + (14 if value == "normal" else 22), 2)


DRAW = {
    "chapter-opener": (chapter_opener, ["flush-left", "italic-title", "number-alone", "upright-title"]),
    "folio": (folio, ["bottom-center", "bottom-outside", "top-outside"]),
    "head-style": (head_style, ["caps", "italic", "small-caps"]),
    "initial": (initial, ["dropped", "none", "raised"]),
    "scene-break": (scene_break, ["asterisk", "asterism", "dinkus", "fleuron", "fleurons", "image", "lozenge",
                                  "rule", "space"]),
    "small-caps-spacing": (small_caps_spacing, ["normal", "spaced"]),
    "subheading-second-style": (subheading, ["bold-sans", "italic", "small-caps", "theme"]),
    "subheading-space": (subheading_space, ["normal", "roomy"]),
    "subheading-style": (subheading, ["bold-sans", "italic", "small-caps", "theme"]),
    "subheading-third-style": (subheading, ["bold-sans", "italic", "small-caps", "theme"]),
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "presets")
    for param, (draw, values) in DRAW.items():
        os.makedirs(os.path.join(root, param), exist_ok=True)
        for value in values:
            canvas = Canvas(HEIGHTS[param])
            draw(canvas, value)
            with open(os.path.join(root, param, value + ".png"), "wb") as out:
                out.write(canvas.png())


if __name__ == "__main__":
    main()
