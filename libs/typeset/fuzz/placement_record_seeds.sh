#!/usr/bin/env bash
# Seed inputs of the placement record fuzz target (ten header bytes, then the record's JSON),
# written into the corpus folder given as $1.
set -euo pipefail
out="$1"
n=0
seed() { n=$((n + 1)); printf '\x01\x10\x08\x40\x01\x20\x01\x01\x01\x03%s' "$1" > "$out/seed-$n"; }
seed '{"at": [3, 4], "placement": "bleed", "narrowed": true, "centred": false, "moved": true}'
seed '{"at": [-1, 2]}'
seed '{"at": [1]}'
seed '{"at": [1.0, 2], "placement": 7}'
seed '{"at": "0,1"}'
seed '[1, 2]'
seed '{"at": [18446744073709551615, 0], "placement": "page"}'
