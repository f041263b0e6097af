#!/usr/bin/env bash
# The text commands of mlf-dev: table grid, typographic punctuation, lead-in, language tags, ISBN,
# compared byte for byte (no-break spaces and dashes written as UTF-8 escapes).
set -euo pipefail
tool="$1"
nbsp=$'\xc2\xa0'
nnbsp=$'\xe2\x80\xaf'
endash=$'\xe2\x80\x93'
emdash=$'\xe2\x80\x94'
fail=0

expect() {  # expect NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "$1: expected [$2], got [$3]" >&2
    printf '%s' "$3" | od -c | head -5 >&2
    fail=1
  fi
}

expect_status() {  # expect_status NAME STATUS COMMAND...
  local name="$1" want="$2" status=0
  shift 2
  "$@" >/dev/null 2>&1 || status=$?
  [ "$status" -eq "$want" ] || { echo "$name: expected status $want, got $status" >&2; fail=1; }
}

out="$("$tool" smart --style german -- 'Er kam -- und ging')"
expect "smart german dash" "\"text\": \"Er kam${nbsp}${endash} und ging\"" "$(grep '"text"' <<<"$out" | sed 's/^ *//; s/,$//')"
out="$("$tool" smart --style default 'He came -- and went')"
expect "smart em dash" "\"text\": \"He came${emdash}and went\"" "$(grep '"text"' <<<"$out" | sed 's/^ *//; s/,$//')"
out="$("$tool" smart --style default --previous $'\xe2\x80\x9c' "'Go")"
expect "smart previous" "\"text\": \"${nnbsp}"$'\xe2\x80\x98'"Go\"" "$(grep '"text"' <<<"$out" | sed 's/^ *//; s/,$//')"
expect "smart state" '"in_single": true,' "$(grep '"in_single"' <<<"$out" | sed 's/^ *//')"
out="$("$tool" smart --style default --spaced 'A - B')"
expect "smart spaced" "\"text\": \"A${nbsp}${endash} B\"" "$(grep '"text"' <<<"$out" | sed 's/^ *//; s/,$//')"

expect "typographic de" "z.${nbsp}B. 5${nbsp}km" "$("$tool" typographic --lang de 'z. B. 5 km')"
expect "typographic de-AT" "z. B. 5 km" "$("$tool" typographic --lang de-AT 'z. B. 5 km')"

expect "lead-in none" "null" "$("$tool" lead-in '...')"
out="$("$tool" lead-in 'Once upon a time')"
expect "lead-in end" '"lead_in_end": 11' "$(grep '"lead_in_end"' <<<"$out" | sed 's/^ *//; s/,$//')"

out="$("$tool" lang ' en_GB ')"
expect "lang normalized" '"normalized": "en-GB",' "$(grep '"normalized"' <<<"$out" | sed 's/^ *//')"
out="$("$tool" lang 'english')"
expect "lang refused" '"normalized": null,' "$(grep '"normalized"' <<<"$out" | sed 's/^ *//')"
expect "lang fallback" '"or_english": "en",' "$(grep '"or_english"' <<<"$out" | sed 's/^ *//')"

expect "isbn 13" "9783161484100" "$("$tool" isbn 'ISBN 978-3-16-148410-0')"
expect "isbn 10" "080442957X" "$("$tool" isbn '0-8044-2957-x')"
expect "isbn invalid" "invalid" "$("$tool" isbn 'ISBN-13: 978-3-16-148410-0')"

# grid: a table's members alone; A's rowspan ends at the header, D is merged into nothing.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/table.json" <<'JSON'
{"columns": [{"align": "right"}, {}], "header_rows": 1,
 "rows": [[{"content": [{"type": "text", "text": "A"}], "rowspan": 2}, {"content": [{"type": "text", "text": "B"}]}],
          [{"content": [{"type": "text", "text": "C"}]}, {"content": [{"type": "text", "text": "D"}]},
           {"content": [{"type": "text", "text": "E"}], "align": "center"}]]}
JSON
out="$("$tool" grid "$work/table.json")"
summary="$(python3 -c '
import json, sys
g = json.load(sys.stdin)
print(g["column_count"], g["row_count"], g["header_rows"], ",".join(g["column_aligns"]))
for c in g["cells"]:
    print(c["row"], c["column"], c["rowspan"], c["colspan"], c["align"], c["source"], "|".join(c["fragments"]))
' <<<"$out")"
expected="2 2 1 right,left
0 0 1 1 right [0, 0] A
0 1 1 1 left [0, 1] B
1 0 1 1 right [1, 0] C
1 1 1 1 left [1, 1] D|E"
expect "grid" "$expected" "$summary"
printf '{"type": "table", "rows": [[]]}' >"$work/block.json"
expect "grid of a block" '1 1 filler' "$("$tool" grid "$work/block.json" | python3 -c '
import json, sys
g = json.load(sys.stdin)
print(g["column_count"], len(g["cells"]), "filler" if g["cells"][0]["source"] is None else "cell")')"
printf '{"type": "paragraph", "content": []}' >"$work/paragraph.json"
expect_status "grid of a paragraph" 1 "$tool" grid "$work/paragraph.json"
printf '{"rows": 3}' >"$work/bad.json"
expect_status "grid of a bad table" 1 "$tool" grid "$work/bad.json"
expect_status "grid of a missing file" 1 "$tool" grid "$work/missing.json"
expect_status "grid without file" 2 "$tool" grid

expect_status "smart without style" 2 "$tool" smart 'x'
expect_status "smart unknown style" 2 "$tool" smart --style fancy 'x'
expect_status "smart long previous" 2 "$tool" smart --style default --previous ab 'x'
expect_status "isbn two texts" 2 "$tool" isbn a b
expect_status "lang without text" 2 "$tool" lang
exit $fail
