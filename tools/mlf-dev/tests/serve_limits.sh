#!/usr/bin/env bash
# Checks of what keeps `mlf-dev serve` to the pages of this machine and alive under abuse: the
# Host header (421 for any other name or port, 400 when repeated), nosniff on every answer,
# bare-LF and HTTP/0.9 requests answered at once, requests that stop short timed out, event
# streams for the page's origin only and a few at most, and idle connections past the cap and the
# descriptor limit neither spinning the loop nor stalling it.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$dir/web"
printf '<!doctype html><html><head><title>t</title></head><body></body></html>' > "$dir/web/index.html"
# Few descriptors, so that the idle connections below run the process out of them.
(ulimit -n 40; exec "$tool" serve --web "$dir/web" --timeout-ms 1500 > "$dir/out" 2> "$dir/err") &
pid=$!
for _ in $(seq 50); do [ -s "$dir/out" ] && break; sleep 0.1; done
line="$(head -1 "$dir/out")"
[[ "$line" =~ ^\{\"url\":\"http://127\.0\.0\.1:([0-9]+)/\",\"commands\":\"http://127\.0\.0\.1:([0-9]+)/\"\}$ ]] \
  || fail "first line: $line"
page="${BASH_REMATCH[1]}"
cmd="${BASH_REMATCH[2]}"

status() { curl -s -o /dev/null -w '%{http_code}' --max-time 5 "$@"; }
# The Host header: this machine's names with the port asked, in any letter case; nothing else.
for port in "$page" "$cmd"; do
  path=/
  [ "$port" = "$cmd" ] && path=/test/calls
  for host in "127.0.0.1:$port" "localhost:$port" "LocalHost:$port" "[::1]:$port"; do
    [ "$(status -H "Host: $host" "http://127.0.0.1:$port$path")" = 200 ] || fail "host $host refused"
  done
  other=$((port == page ? cmd : page))
  for host in "evil.example:$port" "127.0.0.1" "localhost:$other" "127.0.0.1.evil.example:$port" "127.0.0.2:$port"; do
    [ "$(status -H "Host: $host" "http://127.0.0.1:$port$path")" = 421 ] || fail "host $host answered"
  done
done
exec 3<>"/dev/tcp/127.0.0.1/$cmd"
printf 'GET /test/calls HTTP/1.0\r\n\r\n' >&3
read -r -t 3 reply <&3 || true
exec 3>&-
[[ "$reply" == "HTTP/1.1 421 "* ]] || fail "a request without Host: $reply"

# Every answer says nosniff: pages, refusals, command answers and the event stream.
for url in "http://127.0.0.1:$page/" "http://127.0.0.1:$cmd/invoke/window_close" "http://127.0.0.1:$cmd/test/calls"; do
  curl -s -D "$dir/head" -o /dev/null --max-time 5 "$url"
  grep -qi '^x-content-type-options: nosniff' "$dir/head" || fail "nosniff on $url"
done
curl -s -D "$dir/head" -o /dev/null --max-time 1 -H "Origin: http://127.0.0.1:$page" "http://127.0.0.1:$cmd/events" || true
grep -qi '^x-content-type-options: nosniff' "$dir/head" || fail "nosniff on the event stream"

# A request of bare line feeds is read; HTTP/0.9 and a request that stops short are answered.
raw() {
  exec 3<>"/dev/tcp/127.0.0.1/$1"
  printf '%b' "$2" >&3
  reply=""
  read -r -t "$3" reply <&3 || true
  exec 3>&-
  printf '%s' "${reply%$'\r'}"
}
[ "$(raw "$page" "GET / HTTP/1.1\nHost: 127.0.0.1:$page\n\n" 3)" = "HTTP/1.1 200 OK" ] || fail "bare line feeds"
[ "$(raw "$page" 'GET /\r\n' 3)" = "HTTP/1.1 505 HTTP Version Not Supported" ] || fail "HTTP/0.9"
[ "$(raw "$page" "GET / HTTP/1.1\r\nHost: 127.0.0.1:$page\r\n" 5)" = "HTTP/1.1 408 Request Timeout" ] \
  || fail "a head that stops short"

# Two Host headers, even two good ones, are refused: which one counts would be a guess.
for port in "$page" "$cmd"; do
  [ "$(raw "$port" "GET / HTTP/1.1\r\nHost: 127.0.0.1:$port\r\nHost: 127.0.0.1:$port\r\n\r\n" 3)" \
    = "HTTP/1.1 400 Bad Request" ] || fail "two Host headers on $port"
  [ "$(raw "$port" "GET / HTTP/1.1\r\nHost: evil.example\r\nhost: 127.0.0.1:$port\r\n\r\n" 3)" \
    = "HTTP/1.1 400 Bad Request" ] || fail "a foreign and an own Host header on $port"
done

# An event stream outlives every time limit, so only the page's origin opens one: more streams
# without an Origin than the pool and the descriptors hold are refused and closed, and the
# request behind them is answered.
[ "$(status -H "Origin: http://evil.example" "http://127.0.0.1:$cmd/events")" = 403 ] || fail "a foreign origin's stream"
fds=()
for _ in $(seq 70); do
  exec {fd}<>"/dev/tcp/127.0.0.1/$cmd"
  printf 'GET /events HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n\r\n' "$cmd" >&"$fd"
  fds+=("$fd")
done
[ "$(status "http://127.0.0.1:$cmd/test/calls")" = 200 ] || fail "streams without an Origin fill the pool"
for fd in "${fds[@]}"; do
  reply=""
  read -r -t 5 reply <&"$fd" || true
  [[ "$reply" == "HTTP/1.1 403 "* ]] || fail "a stream without an Origin: $reply"
  exec {fd}>&-
done

# Any program here can send the page's origin: past eight streams a stream is refused, and the
# request behind seventy of them is answered.
fds=()
for _ in $(seq 70); do
  exec {fd}<>"/dev/tcp/127.0.0.1/$cmd"
  printf 'GET /events HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nOrigin: http://127.0.0.1:%s\r\n\r\n' "$cmd" "$page" >&"$fd"
  fds+=("$fd")
done
[ "$(status "http://127.0.0.1:$cmd/test/calls")" = 200 ] || fail "streams with the page's origin fill the pool"
open_streams=0
for fd in "${fds[@]}"; do
  reply=""
  read -r -t 5 reply <&"$fd" || true
  case "$reply" in
    "HTTP/1.1 200 "*) open_streams=$((open_streams + 1)) ;;
    "HTTP/1.1 503 "*) ;;
    *) fail "a stream past the cap: $reply" ;;
  esac
done
[ "$open_streams" = 8 ] || fail "$open_streams streams open"
for fd in "${fds[@]}"; do exec {fd}>&-; done

# Eighty idle connections: past the cap and the descriptors, the loop neither spins nor stalls.
fds=()
for _ in $(seq 80); do
  exec {fd}<>"/dev/tcp/127.0.0.1/$page" || break
  fds+=("$fd")
done
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
before="$(ticks "$pid")"
sleep 1
after="$(ticks "$pid")"
# Clock ticks are hundredths of a second: a spinning loop takes about 100 in that second.
[ $((after - before)) -lt 30 ] || fail "the loop spins: $((after - before)) ticks in one second"
# The idle ones time out in turns, and the request behind them is answered.
[ "$(status --max-time 15 "http://127.0.0.1:$page/")" = 200 ] || fail "a request behind the idle connections"
for fd in "${fds[@]}"; do exec {fd}>&-; done

kill -TERM "$pid"
wait "$pid" || fail "exit status after SIGTERM"
pid=""
echo ok
