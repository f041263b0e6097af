#!/usr/bin/env bash
# The tool's calls and its test host write the window's own log: the lines of earlier runs and
# of this one reach `report_prepare` and `diagnostics_get`, from the file and, without a data
# directory, from memory; `--report-endpoint none` tells the page that no reports are sent.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

earlier='2026-01-02T10:00:05Z ERROR panic at /home/ann/src/marrowleaf/libs/typeset/src/generate.cpp:120'
mkdir -p "$dir/state/Logs" "$dir/web"
printf '%s\n' '2026-01-02T10:00:00Z INFO started marrowleaf 0.2.0 on linux x86_64' "$earlier" \
  > "$dir/state/Logs/marrowleaf.log"
printf '<!doctype html><html><head><title>t</title></head><body></body></html>' > "$dir/web/index.html"

# `mlf-dev call`: a line written by one call is in the next one's report and diagnostics.
"$tool" call log_failure '{"command":"project_open","code":"not-found"}' --state "$dir/state" > /dev/null
"$tool" call report_prepare '{"scrambled":false}' --state "$dir/state" > "$dir/report"
python3 - "$dir/report" "$earlier" <<'EOF' || fail "report_prepare: $(cat "$dir/report")"
import json, re, sys
log = json.load(open(sys.argv[1]))["log"]
assert log[1] == sys.argv[2], log
assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ WARN command project_open failed: not-found", log[-1]), log
EOF
"$tool" call diagnostics_get '{"source":false}' --state "$dir/state" > "$dir/diagnostics"
grep -q 'panic at /home/ann/src/marrowleaf' "$dir/diagnostics" || fail "diagnostics: $(cat "$dir/diagnostics")"
grep -q 'command project_open failed: not-found' "$dir/diagnostics" || fail "diagnostics: $(cat "$dir/diagnostics")"

# `mlf-dev serve`, without a data directory: the lines of this run, kept in memory.
"$tool" serve --web "$dir/web" --report-endpoint none > "$dir/out" 2> "$dir/err" &
pid=$!
for _ in $(seq 50); do [ -s "$dir/out" ] && break; sleep 0.1; done
line="$(head -1 "$dir/out")"
[[ "$line" =~ ^\{\"url\":\"(http://127\.0\.0\.1:[0-9]+/)\",\"commands\":\"(http://127\.0\.0\.1:[0-9]+/)\"\}$ ]] \
  || fail "first line: $line"
url="${BASH_REMATCH[1]}"
cmd="${BASH_REMATCH[2]}"
invoke() { curl -s -X POST "${cmd}invoke/$1" -H "Origin: ${url%/}" -H 'content-type: application/json' -d "$2"; }
invoke log_failure '{"command":"export_pdf","code":"write-failed"}' > /dev/null
invoke report_prepare '{"scrambled":false}' > "$dir/report"
grep -q 'WARN command export_pdf failed: write-failed"' "$dir/report" || fail "serve's log: $(cat "$dir/report")"
curl -s -o "$dir/body" "$url"
grep -q 'window.__MARROWLEAF_HOST__.report_endpoint = null;' "$dir/body" || fail "no report address in the page"
grep -qi 'report_endpoint = "' "$dir/body" && fail "an address in the page"
echo ok
