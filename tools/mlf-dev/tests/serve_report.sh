#!/usr/bin/env bash
# Checks of `mlf-dev serve --report-endpoint` and `--reveal-log`: only an address on this
# machine is taken, the policy lets the page reach it, and showing a file writes its path or
# fails as not found for a path that is not there.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$dir/web"
printf '<!doctype html><html><head><title>t</title></head><body></body></html>' > "$dir/web/index.html"
: > "$dir/Book.pdf"

for bad in "https://reports.example.com/v1/reports" "http://127.0.0.1.example.com/" "http://user@127.0.0.1/" \
  "ftp://127.0.0.1/" "http://127.0.0.1:80x/" "http://127.0.0.1/a'b" "http://127.0.0.1/a;b" "127.0.0.1:9/v1"; do
  if "$tool" serve --web "$dir/web" --report-endpoint "$bad" > /dev/null 2> "$dir/err"; then fail "took $bad"; fi
  grep -q 'this machine only' "$dir/err" || fail "reason for $bad: $(cat "$dir/err")"
done

"$tool" serve --web "$dir/web" --report-endpoint "http://127.0.0.1:4317/v1/reports" --reveal-log "$dir/reveal" \
  > "$dir/out" 2> "$dir/err" &
pid=$!
for _ in $(seq 50); do [ -s "$dir/out" ] && break; sleep 0.1; done
line="$(head -1 "$dir/out")"
[[ "$line" =~ ^\{\"url\":\"(http://127\.0\.0\.1:[0-9]+/)\",\"commands\":\"(http://127\.0\.0\.1:[0-9]+/)\"\}$ ]] \
  || fail "first line: $line"
url="${BASH_REMATCH[1]}"
cmd="${BASH_REMATCH[2]}"

curl -s -D "$dir/head" -o "$dir/body" "$url"
grep -qi "^content-security-policy: .*connect-src ${cmd%/} http://127.0.0.1:4317;" "$dir/head" || fail "policy: $(grep -i policy "$dir/head")"
grep -q 'window.__MARROWLEAF_HOST__.report_endpoint = "http://127.0.0.1:4317/v1/reports";' "$dir/body" || fail "endpoint in the page"

post() { curl -s -o "$dir/body" -w '%{http_code}' -X POST "$@"; }
[ "$(post "${cmd}host/reveal" -d "{\"path\":\"$dir/Book.pdf\"}")" = 200 ] || fail "reveal of a file"
[ "$(post "${cmd}host/reveal" -d "{\"path\":\"$dir/gone/Book.pdf\"}")" = 400 ] || fail "reveal of a missing file"
grep -q '^{"code":"not-found","message":' "$dir/body" || fail "reveal of a missing file: $(cat "$dir/body")"
[ "$(post "${cmd}host/reveal" -d '{}')" = 400 ] || fail "reveal without a path"
[ "$(cat "$dir/reveal")" = "$dir/Book.pdf" ] || fail "reveal log: $(cat "$dir/reveal")"
echo ok
