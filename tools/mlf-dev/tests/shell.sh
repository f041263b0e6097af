#!/usr/bin/env bash
# Checks of `mlf-dev config`, `opened-paths`, `shell` and `log`: the desktop shell's
# configuration, open filter, set-up, second start, quit flag and exit, and the log's steps.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

config="$("$tool" config)"
python3 - "$config" <<'PY' || fail "config"
import json, sys
c = json.loads(sys.argv[1])
assert c["identity"]["identifier"] == "app.marrowleaf.desktop"
assert c["window"]["label"] == "main" and c["window"]["maximized"] is True
assert c["csp"]["script-src"] == ["'self'"] and c["csp"]["connect-src"][:2] == ["mlf-ipc://localhost", "http://mlf-ipc.localhost"]
assert len(c["permissions"]["commands"]) == 56 and len(c["permissions"]["operations"]) == 9
assert c["plugins"]["updater"]["requireSignedVersion"] is True
# The build's settings reach the configuration however its files are compiled: the update
# manifest, and the report host in the policy.
endpoints = c["plugins"]["updater"]["endpoints"]
assert len(endpoints) == 1 and endpoints[0].startswith("https://") and endpoints[0].endswith("/updates/latest.json"), endpoints
connect = c["csp"]["connect-src"]
assert len(connect) == 3 and connect[2].startswith("https://") and connect[2].count("/") == 2, connect
PY

: > "$dir/book.marrowleaf"
: > "$dir/other.txt"
mkdir "$dir/x.marrowleaf"
cp "$dir/book.marrowleaf" "$dir/$(printf 'bad\xff.marrowleaf')"
out="$("$tool" opened-paths --cwd "$dir" prog book.marrowleaf other.txt missing.marrowleaf x.marrowleaf \
  "$(printf 'bad\xff.marrowleaf')" --help book.marrowleaf)"
[ "$out" = "{\"queued\":3,\"taken\":[\"$dir/book.marrowleaf\",\"$dir/book.marrowleaf\"]}" ] || fail "opened-paths: $out"

cat > "$dir/script.json" <<EOF2
[{"start": {"args": ["prog", "book.marrowleaf"], "cwd": "$dir"}},
 {"call": "app_take_opens"},
 {"call": "app_take_opens"},
 {"second": {"args": ["prog", "--help"], "cwd": "$dir"}},
 {"window": {"minimized": true}},
 {"second": {"args": ["prog", "book.marrowleaf", "book.marrowleaf"], "cwd": "$dir"}},
 {"call": "app_quit_listen", "args": {"listening": true}},
 {"page_load": "started"},
 {"quit_listening": null},
 {"call": "app_quit_answer", "args": {"proceed": false}},
 {"call": "app_quit"},
 {"exit": null}]
EOF2
"$tool" shell "$dir/script.json" --state "$dir/state" > "$dir/out"
expected="{\"answer\":null,\"step\":0}
{\"answer\":[\"$dir/book.marrowleaf\"],\"step\":1}
{\"answer\":[],\"step\":2}
{\"answer\":null,\"step\":3}
{\"answer\":null,\"step\":4}
{\"event\":\"open-files\",\"payload\":null}
{\"host\":\"unminimize\"}
{\"host\":\"focus\"}
{\"answer\":null,\"step\":5}
{\"answer\":null,\"step\":6}
{\"answer\":null,\"step\":7}
{\"answer\":false,\"step\":8}
{\"answer\":null,\"step\":9}
{\"host\":\"destroy\"}
{\"answer\":null,\"step\":10}
{\"answer\":null,\"step\":11}"
[ "$(cat "$dir/out")" = "$expected" ] || { diff <(echo "$expected") "$dir/out" >&2; fail "shell steps"; }
sed 's/^[^ ]* //' "$dir/state/Logs/marrowleaf.log" > "$dir/lines"
printf '%s\n' "INFO started marrowleaf 0.2.0 on linux x86_64" "INFO the OS asked to open 2 file(s)" \
  "INFO quit from the OS: cancelled" "INFO exit" | diff - "$dir/lines" || fail "shell log lines"

printf '[{"write":["WARN","a\\r\\nb\\nc"]},{"repeat":["INFO","x",2]},{"glib":["warning","shell_updater::fetch","slow"]},{"glib":["info","Gtk","no"]},{"glib":["warning","GLib","no"]},{"tail":null}]' > "$dir/log.json"
"$tool" log "$dir/log.json" --data-dir "$dir/logs" | tail -1 | python3 -c '
import json, sys
tail = [l[21:] for l in json.loads(sys.stdin.read())["answer"]]
assert tail == ["WARN a  b c", "INFO x", "INFO x", "WARN shell_updater::fetch: slow"], tail
' || fail "log steps"
[ "$(wc -l < "$dir/logs/Logs/marrowleaf.log")" = 4 ] || fail "log file"
echo ok
