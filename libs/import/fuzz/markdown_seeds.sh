#!/usr/bin/env bash
# Seed inputs of the Markdown fuzz target: the test fixtures and a few small texts, written into
# the corpus folder given as $1.
set -euo pipefail
out="$1"
here="$(dirname "$0")"
cp "$here"/../tests/fixtures/*.md "$out"/
n=0
seed() { n=$((n + 1)); printf '%b' "$1" > "$out/seed-$n.md"; }
seed '---\ntitle: T\nauthor: [A, "B"]\n---\n# Chapter 1\n\n*a* **b** ==c== x^2^ [d]{.smallcaps} [e](f) <https://g.h>[^1]\n\n[^1]: note\n'
seed '- a\n  - b\n    - c\n\n3. x\n4. y\n\n| a | b |\n|:-|-:|\n| 1 | 2 | 3 |\n\nTable: cap\n'
seed ':::verse\n  a\n      b\n\n:::\n:::epigraph\nq\n- who\n:::\n> a\n> > b\n![x](p.png){.beside .left width=33%}\n![y](missing.png)\n'
seed 'Title: x\n\nfor you\n\n<!-- c\nd -->\n***\n\\\\newpage\n# E {-}\n'
