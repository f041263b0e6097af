#!/usr/bin/env bash
# One command call at a time through the bridge's dispatcher (mlf-dev call): names, the
# shell's argument texts, the bodies built, and the failure log line.
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "$0")" && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
failures=0
check() {  # WHAT EXPECTED GOT
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1" >&2
    echo "  expected: $2" >&2
    echo "  got:      $3" >&2
    failures=$((failures + 1))
  fi
}

while IFS=$'\t' read -r name args status expected; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  set +e
  "$tool" call "$name" "$args" > "$dir/out" 2> "$dir/err"
  got_status=$?
  set -e
  if [ "$status" = 0 ]; then got="$(cat "$dir/out")"; else got="$(cat "$dir/err")"; fi
  check "call $name $args" "$status $expected" "$got_status $got"
done < "$here/bridge_call.tsv"

# Bad argument text is a usage error.
set +e
"$tool" call project_status '{' 2> /dev/null
check "bad ARGS-JSON" 2 "$?"
set -e

# The failure log: listed names and plain codes kept, anything else "unknown".
state="$dir/state"
"$tool" call log_failure '{"command":"undo","code":"nothing-to-undo"}' --state "$state" > /dev/null
"$tool" call log_failure '{"command":"log_failure","code":"abcdefghijklmnopqrstuvwxyzabcdef"}' --state "$state" > /dev/null
"$tool" call log_failure '{"command":"Undo","code":"abcdefghijklmnopqrstuvwxyzabcdefg"}' --state "$state" > /dev/null
"$tool" call log_failure '{"command":"redo","code":""}' --state "$state" > /dev/null
"$tool" call app_quit_answer '{"proceed":false}' --state "$state" > /dev/null
sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z //' "$state/Logs/marrowleaf.log" > "$dir/log"
check "log lines" "WARN command undo failed: nothing-to-undo
WARN command unknown failed: abcdefghijklmnopqrstuvwxyzabcdef
WARN command unknown failed: unknown
WARN command redo failed: unknown
INFO quit from the OS: cancelled" "$(cat "$dir/log")"

# The bodies built: answers that python's JSON reader takes whole.
for name in theme_list design_presets; do
  "$tool" call "$name" '{}' > "$dir/$name.json"
  python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$dir/$name.json" || check "$name is JSON" ok bad
done
python3 - "$dir/design_presets.json" <<'PY' || failures=$((failures + 1))
import json, sys
presets = json.load(open(sys.argv[1]))
retailers = {r["retailer"]: r for r in presets["retailers"]}
assert retailers["generic"]["page_limits"] is None, retailers["generic"]
assert retailers["bod"]["bleed"]["mm"] == 5.0, retailers["bod"]
PY
grep -q '"width_mm":133.34999' "$dir/design_presets.json" || check "inch trims as 32-bit products" found missing

[ "$failures" -eq 0 ] || { echo "$failures checks failed" >&2; exit 1; }
