#!/usr/bin/env bash
# Seed inputs of the stored-files fuzz target, written into the corpus folder given as $1.
set -euo pipefail
out="$1"
n=0
seed() { n=$((n + 1)); printf '%b' "$1" > "$out/seed-$n.json"; }
seed '{"ui_language": "en-GB", "update_check": true, "default_folder": "/home/a", "welcome_seen": true, "tour_seen": false, "other": [1]}'
seed '{"projects": [{"path": "/a.marrowleaf", "title": "A", "opened_at": "2024-05-01T09:30:00Z"}, ["/b", "B", ""], {"path": "/c", "path": "/d", "title": "", "opened_at": ""}]}'
seed '{"ui_language": "en_GB", "default_folder": "rel"}\n\r\t '
seed '{"projects": {}} x'
