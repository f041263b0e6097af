#!/usr/bin/env bash
# Seed inputs of the typesetting run's fuzz target, written into the corpus folder given as $1:
# inputs that once failed a book, kept so that every run tries them first.
set -euo pipefail
# A page break written in a part's text (once failed the whole book).
printf '\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xb3\xf4\xf4\xe0\xdb' > "$1/page-break-in-part"
