#!/usr/bin/env bash
# Seed inputs of the preflight book fuzz target, written into the corpus folder given as $1.
set -euo pipefail
out="$1"
n=0
seed() { n=$((n + 1)); printf '%s' "$1" > "$out/seed-$n.json"; }
seed '{"format_version": 2, "metadata": {"title": " ", "authors": [""], "lang": "deutsch", "isbn_print": "123"}, "sections": []}'
seed '{"format_version": 2, "metadata": {"title": "T", "authors": ["A"], "lang": "en"}, "sections": [{"kind": "dedication", "title": "TODO", "blocks": [{"type": "scene-break"}]}, {"kind": "chapter", "numbering": 5, "blocks": [{"type": "paragraph", "content": [{"type": "redacted", "content": [{"type": "text", "text": "x ***"}]}]}, {"type": "image", "asset": "pic.png", "alt": " ", "placement": "bleed", "caption": [{"type": "text", "text": "c"}]}]}], "style": {"theme": "classic", "params": {"toc": false, "chapter-opener": "number-alone", "running-heads": false, "scene-break-image": "pic.png", "scene-break": "image"}}}'
seed '{"format_version": 2, "metadata": {"title": "T", "authors": [], "lang": ""}, "sections": [{"kind": "chapter", "blocks": [{"type": "table", "columns": [{"align": "left"}], "rows": [[{"content": [{"type": "footnote", "blocks": [{"type": "paragraph", "content": [{"type": "text", "text": "[tk]"}]}]}]}]]}, {"type": "block-quote", "blocks": [{"type": "list", "ordered": true, "items": [[{"type": "image", "asset": "gone.png"}]]}]}]}]}'
