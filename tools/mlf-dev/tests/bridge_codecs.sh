#!/usr/bin/env bash
# The argument readers and answer writers of the command bridge through codec-read and
# codec-write: each row of bridge_codecs.tsv is an argument and the one line printed for it.
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "$0")" && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
failures=0

while IFS=$'\t' read -r kind input expected; do
  [[ -z "$kind" || "$kind" == \#* ]] && continue
  printf '%s' "$input" > "$dir/arg.json"
  set +e
  got="$("$tool" codec-read "$kind" "$dir/arg.json" 2>&1)"
  set -e
  if [ "$got" != "$expected" ]; then
    echo "FAIL: codec-read $kind $input" >&2
    echo "  expected: $expected" >&2
    echo "  got:      $got" >&2
    failures=$((failures + 1))
  fi
done < "$here/bridge_codecs.tsv"

write() {  # KIND JSON EXPECTED
  printf '%s' "$2" > "$dir/value.json"
  local got
  got="$("$tool" codec-write "$1" "$dir/value.json")"
  if [ "$got" != "$3" ]; then
    echo "FAIL: codec-write $1 $2: $got" >&2
    failures=$((failures + 1))
  fi
}
write status '{"revision":3}' '{"path":null,"file_name":null,"revision":3,"dirty":false,"can_undo":false,"can_redo":false}'
write status '{"path":"/b/x.mlf","file_name":"x.mlf","revision":1,"dirty":true,"can_undo":true,"can_redo":false}' \
  '{"path":"/b/x.mlf","file_name":"x.mlf","revision":1,"dirty":true,"can_undo":true,"can_redo":false}'
write asset-info '{"asset":"a1","media_type":"image/png","bytes":9}' \
  '{"asset":"a1","media_type":"image/png","width_px":null,"height_px":null,"dpi":null,"bytes":9}'
write asset-info '{"asset":"a","media_type":"image/jpeg","width_px":10,"height_px":20,"dpi":300,"bytes":1}' \
  '{"asset":"a","media_type":"image/jpeg","width_px":10,"height_px":20,"dpi":300.0,"bytes":1}'
write asset-info '{"asset":"a","media_type":"m","dpi":"nan","bytes":0}' \
  '{"asset":"a","media_type":"m","width_px":null,"height_px":null,"dpi":null,"bytes":0}'
write asset-info '{"asset":"a","media_type":"m","dpi":72.5,"bytes":0}' \
  '{"asset":"a","media_type":"m","width_px":null,"height_px":null,"dpi":72.5,"bytes":0}'
write trim '{"width_mm":152.4,"height_mm":228.6}' '{"width_mm":152.4,"height_mm":228.6}'
write trim '{"width_mm":148,"height_mm":"inf"}' '{"width_mm":148.0,"height_mm":null}'
write words '{"en":"Page","de":""}' '{"en":"Page","de":""}'
write section '{"kind":"chapter","blocks":[]}' '{"kind":"chapter","numbering":{"type":"auto"},"blocks":[]}'
write section '{"kind":"part","title":"T","numbering":{"type":"explicit","value":3},"epigraph":{"text":[]},"style":{},"blocks":[]}' \
  '{"kind":"part","title":"T","numbering":{"type":"explicit","value":3},"epigraph":{"text":[]},"blocks":[]}'

[ "$failures" -eq 0 ] || { echo "$failures rows failed" >&2; exit 1; }
