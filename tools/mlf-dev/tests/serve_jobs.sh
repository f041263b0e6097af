#!/usr/bin/env bash
# `mlf-dev serve` sends the bridge's "job" events to an open event stream, members in their
# order, the job's number matching the answer of the command that started it.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf -- '---\ntitle: Short\nauthor: A\nlang: en\n---\n\n# One\n\nFirst words here.\n' > "$dir/m.md"
"$tool" serve --port 0 > "$dir/out" 2> "$dir/err" &
pid=$!
for _ in $(seq 50); do [ -s "$dir/out" ] && break; sleep 0.1; done
cmd="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["commands"])' "$dir/out")"
url="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["url"])' "$dir/out")"
curl -sN --max-time 6 -H "Origin: ${url%/}" "${cmd}events" > "$dir/events" &
stream=$!
sleep 0.5
curl -s -X POST "${cmd}invoke/import_manuscript" -d "{\"path\":\"$dir/m.md\"}" > /dev/null
[ "$(curl -s -X POST "${cmd}invoke/preview_render" -d '{"pages":[0],"scale":0.5}')" = 1 ] || fail "job number"
for _ in $(seq 50); do grep -q '"kind":"done","job":1' "$dir/events" && break; sleep 0.1; done
kill "$stream" 2>/dev/null || true
grep -q '^data: {"event":"job","payload":{"kind":"queued","job":1,"task":"preview"}}$' "$dir/events" || fail "queued event"
grep -q '^data: {"event":"job","payload":{"kind":"page","job":1,"doc":"[0-9a-f]\{16\}","index":0,"scale":0.5,' "$dir/events" \
  || fail "page event"
grep -q '^data: {"event":"job","payload":{"kind":"done","job":1}}$' "$dir/events" || fail "done event"
