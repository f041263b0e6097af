#!/usr/bin/env bash
# Checks of the JSON commands: json-check, json-pretty, json-compact and siphash.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '{"b": [1, 2.50, {}], "a": "\\u00e9\\u001b", "b2": []}' > "$dir/good.json"
[ "$("$tool" json-check "$dir/good.json")" = "ok" ] || fail "json-check good"
"$tool" json-compact "$dir/good.json" > "$dir/compact"
printf '{"a":"\xc3\xa9\\u001b","b":[1,2.5,{}],"b2":[]}' | cmp -s - "$dir/compact" || fail "json-compact"
"$tool" json-pretty "$dir/good.json" > "$dir/pretty"
printf '{\n  "a": "\xc3\xa9\\u001b",\n  "b": [\n    1,\n    2.5,\n    {}\n  ],\n  "b2": []\n}' \
  | cmp -s - "$dir/pretty" || fail "json-pretty"

printf '[1,\n  2,]' > "$dir/bad.json"
set +e
out="$("$tool" json-check "$dir/bad.json" 2>&1)"
status=$?
set -e
[ "$status" -eq 1 ] || fail "json-check bad: status $status"
[ "$out" = "trailing comma at line 2 column 5" ] || fail "json-check bad: $out"

printf 'abc' > "$dir/abc"
[ "$("$tool" siphash "$dir/abc")" = "c03bc3a0042630f2" ] || fail "siphash abc"
: > "$dir/empty"
[ "$("$tool" siphash "$dir/empty")" = "d1fba762150c532c" ] || fail "siphash empty"

set +e
"$tool" json-check >/dev/null 2>&1
[ $? -eq 2 ] || fail "usage status"
"$tool" json-check "$dir/missing" >/dev/null 2>&1
[ $? -eq 1 ] || fail "missing file status"
set -e
echo "json commands: ok"
