#!/usr/bin/env bash
# Seed inputs of the JSON fuzz target, written into the corpus folder given as $1.
set -euo pipefail
out="$1"
n=0
seed() { n=$((n + 1)); printf '%b' "$1" > "$out/seed-$n.json"; }
seed '{"format_version": 3, "metadata": {"title": "Ein Buch", "authors": ["A. B."]}, "sections": []}'
seed '[null, true, false, 0, -1, 18446744073709551615, 18446744073709551616, -0, 12.0, 1e-7, 1.5E+300]'
seed '{"s": "\\"\\\\\\/\\b\\f\\n\\r\\t\\u0001\\u00e9\\ud83d\\ude00", "\\u00fc": "\xc3\xa4\xe2\x82\xac"}'
seed '{"b": 1, "a": {"c": [[], {}, [[[]]]]}, "b": 2}'
seed '[1, 2,]'
seed '{"a" 1}'
seed '"\\uD800\\u0041"'
seed '[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[0]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]'
seed '  {\n  "x": [\n    1.25,\n    -2\n  ]\n}\n'
