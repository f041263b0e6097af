#!/usr/bin/env bash
# Seed inputs of the inline writer's fuzz target, written into the corpus folder given as $1.
set -euo pipefail
out="$1"
n=0
seed() { n=$((n + 1)); printf '%s' "$1" > "$out/seed-$n.json"; }
seed '[{"type": "text", "text": "She said \"the hyphenation\" -- was odd\u2014really *#$[x]"}]'
seed '[{"type": "emphasis", "content": [{"type": "text", "text": "Donaudampfschifffahrt Wun\u00adder"}]}, {"type": "line-break"}, {"type": "text", "text": "\"Auf\""}]'
seed '[{"type": "link", "url": "a\"b", "content": [{"type": "footnote", "blocks": [{"type": "paragraph", "content": [{"type": "text", "text": "n"}]}, {"type": "table", "columns": [{"align": "left"}], "rows": [[{"content": [{"type": "text", "text": "c"}]}]]}]}]}]'
