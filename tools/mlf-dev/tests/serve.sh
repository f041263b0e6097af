#!/usr/bin/env bash
# Checks of `mlf-dev serve`: the page with its policy and host script, the fallback to the page,
# the command table and its refusals, injected failures, the open queue, events, dialogs, the
# trace and the end on SIGTERM.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$dir/web/_app"
printf '<!doctype html><html><head><title>t</title></head><body></body></html>' > "$dir/web/index.html"
printf 'console.log(1)' > "$dir/web/_app/a.js"
printf '<svg/>' > "$dir/web/w.svg"
: > "$dir/Book.MARROWLEAF"
: > "$dir/notes.txt"
printf '["/d/first.docx", null]' > "$dir/dialogs.json"

"$tool" serve --web "$dir/web" --fail undo=nothing-to-undo --queue /q/queued.marrowleaf \
  --dialogs "$dir/dialogs.json" --trace "$dir/trace" "$dir/Book.MARROWLEAF" "$dir/notes.txt" "$dir/missing.marrowleaf" \
  > "$dir/out" 2> "$dir/err" &
pid=$!
for _ in $(seq 50); do [ -s "$dir/out" ] && break; sleep 0.1; done
line="$(head -1 "$dir/out")"
[[ "$line" =~ ^\{\"url\":\"(http://127\.0\.0\.1:[0-9]+/)\",\"commands\":\"(http://127\.0\.0\.1:[0-9]+/)\"\}$ ]] \
  || fail "first line: $line"
url="${BASH_REMATCH[1]}"
cmd="${BASH_REMATCH[2]}"
origin="${url%/}"

# Pages: every unknown path is the page, with the policy, a nonce and the host script.
for path in "" "index.html" "no/such/page" "_app/" "../etc/passwd"; do
  curl -s -D "$dir/head" -o "$dir/body" "$url$path"
  grep -q '^HTTP/1.1 200' "$dir/head" || fail "page $path: $(head -1 "$dir/head")"
  grep -qi "^content-security-policy: .*connect-src ${cmd%/};" "$dir/head" || fail "policy of $path"
  nonce="$(sed -n "s/.*script-src 'self' 'nonce-\([A-Za-z0-9]*\)'.*/\1/p" "$dir/head")"
  [ -n "$nonce" ] || fail "nonce of $path"
  grep -q "<head><script nonce=\"$nonce\">" "$dir/body" || fail "host script of $path"
  grep -q "<title>t</title>" "$dir/body" || fail "page text of $path"
done
[ "$(curl -s "${url}_app/a.js")" = "console.log(1)" ] || fail "script file"
curl -s -D "$dir/head" -o /dev/null "${url}w.svg"
grep -qi '^content-type: image/svg+xml' "$dir/head" || fail "svg type"
grep -qi '^content-security-policy' "$dir/head" && fail "policy on a picture"

post() { curl -s -o "$dir/body" -w '%{http_code}' -X POST "$@"; }
# Commands: outside the table, or from another origin, is refused before anything runs.
[ "$(post "${cmd}invoke/window_close")" = 403 ] || fail "unknown command status"
[ "$(cat "$dir/body")" = '`window_close` is not allowed' ] || fail "unknown command text"
[ "$(post -H 'Origin: http://127.0.0.1:1' "${cmd}invoke/project_status")" = 403 ] || fail "foreign origin"
[ "$(post -H "Origin: $origin" "${cmd}invoke/undo" -d '{}')" = 400 ] || fail "injected status"
[ "$(cat "$dir/body")" = '{"code":"nothing-to-undo","message":"injected"}' ] || fail "injected answer"
[ "$(post "${cmd}invoke/undo" -d '[1]')" = 400 ] || fail "arguments that are no object"
curl -s -o /dev/null -D "$dir/head" -X OPTIONS -H "Origin: $origin" "${cmd}invoke/undo"
grep -qi "^access-control-allow-origin: $origin" "$dir/head" || fail "preflight"

# The open queue: --queue paths and the project files of the command line, taken once.
[ "$(post "${cmd}invoke/app_take_opens")" = 200 ] || fail "take opens"
[ "$(cat "$dir/body")" = "[\"/q/queued.marrowleaf\",\"$dir/Book.MARROWLEAF\"]" ] || fail "queue: $(cat "$dir/body")"
post "${cmd}invoke/app_take_opens" > /dev/null
[ "$(cat "$dir/body")" = "[]" ] || fail "queue taken twice"
post "${cmd}invoke/app_quit_listen" -d '{"listening":true}' > /dev/null
post "${cmd}invoke/app_quit" > /dev/null
[ "$(curl -s "${cmd}test/state")" = '{"quit":true,"quit_listening":true}' ] || fail "state"

# Dialogs: --dialogs first, then the test route; none left is a cancel.
post "${cmd}test/dialog" -d '{"path":"/d/third.md"}' > /dev/null
answers=""
for _ in 1 2 3 4; do
  post "${cmd}host/dialog" -d '{"kind":"open","filters":[{"name":"M","extensions":["docx","md"]},{"name":"P","extensions":["marrowleaf"]}]}' > /dev/null
  answers="$answers $(cat "$dir/body")"
done
[ "$answers" = ' "/d/first.docx" null "/d/third.md" null' ] || fail "dialog answers:$answers"
curl -s "${cmd}test/dialogs" | grep -q '"extensions":\["docx","md","marrowleaf"\]' || fail "dialogs seen"

# Events reach an open stream; menus are read back.
curl -sN --max-time 2 -H "Origin: $origin" "${cmd}events" > "$dir/events" &
sleep 0.5
post "${cmd}test/emit" -d '{"event":"drag-drop","payload":{"type":"drop","paths":["/a.md"]}}' > /dev/null
post "${cmd}host/menu" -d '[{"id":"open","text":"Open…","accelerator":"CmdOrCtrl+O"}]' > /dev/null
wait $! || true
grep -q '^data: {"event":"drag-drop","payload":{"paths":\["/a.md"\],"type":"drop"}}$' "$dir/events" || fail "event stream"
[ "$(curl -s "${cmd}test/menu")" = '[{"accelerator":"CmdOrCtrl+O","enabled":true,"id":"open","items":[],"text":"Open…"}]' ] \
  || fail "menu"
[ "$(curl -s -X POST "${cmd}test/call" -d '{"command":"undo"}')" = \
  '{"command":"undo","error":{"code":"nothing-to-undo","message":"injected"},"ok":false}' ] || fail "test call"
curl -s "${cmd}test/calls" | grep -q '^\[{"args":{},"command":"window_close"}' && fail "refused call recorded as run"

# Malformed requests are answered, not fatal.
port="${cmd%/}"
port="${port##*:}"
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GARBAGE\r\n\r\n' >&3
read -r -t 2 reply <&3 || true
exec 3>&-
[[ "$reply" == "HTTP/1.1 400 "* ]] || fail "garbage answered: $reply"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$url")" = 200 ] || fail "alive after garbage"

kill -TERM "$pid"
wait "$pid" || fail "exit status after SIGTERM"
pid=""
grep -q '^{"t":[0-9]*,"command":"undo","args":{}}$' "$dir/trace" || fail "trace call"
grep -q '^{"t":[0-9]*,"answer":"undo","ok":false}$' "$dir/trace" || fail "trace answer"
grep -q '^{"t":[0-9]*,"event":"drag-drop","payload":' "$dir/trace" || fail "trace event"
echo ok
