#!/usr/bin/env bash
# Seed inputs of the anonymised-copy fuzz target: the Markdown fixtures, XML parts and picture
# headers, written into the corpus folder given as $1.
set -euo pipefail
out="$1"
here="$(dirname "$0")"
cp "$here"/../tests/fixtures/*.md "$out"/
n=0
seed() { n=$((n + 1)); printf '%b' "$1" > "$out/scrub-$n"; }
seed '<w:p><w:r><w:t>Wor</w:t></w:r><w:r><w:tab/><w:t>d caf&#233; &amp;</w:t></w:r><w:ins w:author="A B"/></w:p><!-- c -->'
seed '\xff\xfe<\0w\0:\0t\0>\0A\0<\0/\0w\0:\0t\0>\0'
seed '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0\0\0\0\0'
seed '\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\x01\x01\x2c\x01\x2c\0\0\xff\xc0\0\x0b\x08\0\x10\0\x10\x01\x01\x11\0\xff\xd9'
seed 'GIF89a\x05\0\x05\0\0\0\0;'
seed '<svg width="1" height="2" viewBox="0 0 1 2"><text>a</text></svg>'
seed '---\ntitle: T\nlang: en # r\n---\n# Chapter 1\n\nBy A [l](https://x.y/A%20B "t") <https://q.r> ![p](a b.png){width=40%}\n'
