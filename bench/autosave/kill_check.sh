#!/usr/bin/env bash
# Crash check of the autosave copy, run by hand: `mlf-dev autosave` keeps rewriting the copy of a
# 20 MB book under changing titles and is killed with SIGKILL at random moments, 50 times. After
# every kill the copy (once one was written) must open as a project holding one of the titles.
# Usage: bench/autosave/kill_check.sh [build/bin/mlf-dev] [RUNS]
set -euo pipefail
tool="${1:-build/bin/mlf-dev}"
runs="${2:-50}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

python3 - "$dir" <<'PY'
import json, sys
d = sys.argv[1]
para = "word " * 200
blocks = [{"type": "paragraph", "content": [{"type": "text", "text": f"{i} {para}"}]} for i in range(20_000)]
for t in ("One", "Two", "Three"):
    book = {"format_version": 2, "metadata": {"title": t, "authors": [], "lang": "en"},
            "sections": [{"kind": "chapter", "numbering": {"type": "auto"}, "blocks": blocks}],
            "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}}}
    with open(f"{d}/{t}.json", "w") as f:
        json.dump(book, f)
steps = []
for i in range(200):
    t = ("One", "Two", "Three")[i % 3]
    steps.append({"post": "write", "target": {"kind": "saved-copy", "path": f"{d}/book.marrowleaf"}, "book": f"{d}/{t}.json"})
    steps.append({"flush": None})
with open(f"{d}/script.json", "w") as f:
    json.dump(steps, f)
PY
echo "book.json size: $(stat -c %s "$dir/One.json") bytes"

written=0
for ((i = 1; i <= runs; i++)); do
  "$tool" autosave "$dir/script.json" --quiet-ms 0 --longest-ms 0 > "$dir/out.log" 2>&1 &
  pid=$!
  sleep "$(python3 -c 'import random; print(round(random.uniform(0.3, 3.0), 3))')"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  copy="$dir/book.marrowleaf.autosave"
  if [ ! -e "$copy" ]; then
    [ "$written" -eq 0 ] || { echo "run $i: the copy is gone" >&2; exit 1; }
    continue
  fi
  written=1
  summary="$("$tool" project-open "$copy" 2>&1)" || { echo "run $i: the copy does not open: $summary" >&2; exit 1; }
  title="$(python3 -c 'import json,sys,zipfile; print(json.loads(zipfile.ZipFile(sys.argv[1]).read("book.json"))["metadata"]["title"])' "$copy")"
  case "$title" in
    One|Two|Three) ;;
    *) echo "run $i: unexpected title $title" >&2; exit 1 ;;
  esac
  echo "run $i: copy opens, title $title"
done
echo "kill check: $runs runs, the copy always opened"
