#!/usr/bin/env bash
# The text commands of mlf-dev: typographic punctuation, lead-in, language tags and ISBN,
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

expect_status "smart without style" 2 "$tool" smart 'x'
expect_status "smart unknown style" 2 "$tool" smart --style fancy 'x'
expect_status "smart long previous" 2 "$tool" smart --style default --previous ab 'x'
expect_status "isbn two texts" 2 "$tool" isbn a b
expect_status "lang without text" 2 "$tool" lang
exit $fail
