#!/usr/bin/env bash
# Checks of `mlf-dev update` and `mlf-dev diagnostics`: a package made with tar, signed with
# minisign and served from 127.0.0.1 is checked, downloaded with progress events, installed into
# a scratch root and "restarted"; the diagnostics answers of a folder's states.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v minisign >/dev/null || { echo "minisign is not installed: skipped"; exit 0; }

mkdir -p "$dir/state" "$dir/www/updates" "$dir/pkg/bin" "$dir/root/marrowleaf/bin"
echo '{"update_check": true}' > "$dir/state/prefs.json"
echo old > "$dir/root/marrowleaf/bin/marrowleaf-desktop"
printf '#!/bin/sh\necho new\n' > "$dir/pkg/bin/marrowleaf-desktop"
chmod 755 "$dir/pkg/bin/marrowleaf-desktop"
head -c 300000 /dev/zero > "$dir/pkg/bin/data"
tar -C "$dir/pkg" -czf "$dir/www/pkg.tar.gz" .
minisign -G -f -W -p "$dir/key.pub" -s "$dir/key.sec" </dev/null >/dev/null
minisign -S -s "$dir/key.sec" -m "$dir/www/pkg.tar.gz" -t "version:1.4.0" </dev/null >/dev/null
pubkey="$(base64 -w0 "$dir/key.pub")"

python3 - "$dir/www" "$dir/port" <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.func.log_message = lambda *a: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
server_pid=$!
for _ in $(seq 50); do [ -s "$dir/port" ] && break; sleep 0.1; done
port="$(cat "$dir/port")"
base="http://127.0.0.1:$port"
python3 - "$dir/www" "$base" <<'PY'
import json, sys
www, base = sys.argv[1], sys.argv[2]
sig = open(www + "/pkg.tar.gz.minisig").read()
json.dump({"version": "1.4.0", "notes": "Fixes", "pub_date": "2026-03-01T01:30:00+03:00",
           "platforms": {"linux-x86_64-tar": {"url": base + "/pkg.tar.gz", "signature": sig}}},
          open(www + "/updates/latest.json", "w"))
PY

cat > "$dir/script.json" <<'EOF2'
[{"install": null}, {"check": true}, {"check": true}, {"download_async": null}, {"wait": "download"},
 {"download": null}, {"install": null}]
EOF2
"$tool" update "$dir/script.json" --state "$dir/state" --endpoint "$base/updates/latest.json" \
  --pubkey "$pubkey" --install-root "$dir/root/marrowleaf" > "$dir/out.txt"
python3 - "$dir/out.txt" "$dir/root/marrowleaf" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
root = sys.argv[2]
steps = [l for l in lines if "step" in l]
events = [l["payload"] for l in lines if l.get("event") == "update"]
def check(cond, what):
    if not cond:
        print("FAIL:", what, lines, file=sys.stderr); sys.exit(1)
check(steps[0] == {"step": 0, "error": {"code": "update-install-failed", "message": "the update could not be installed"}}, "install first")
available = {"type": "available", "version": "1.4.0", "notes": "Fixes", "released": "2026-02-28"}
check(steps[1] == {"step": 1, "answer": available}, "check")
check(steps[2] == {"step": 2, "answer": available}, "second automatic check")
check(steps[3] == {"step": 3, "answer": None} and steps[4] == {"step": 5, "answer": None}, "downloads")
check(len(events) >= 2 and events[-1]["received"] == events[-1]["total"], "final event")
check(events[0]["total"] == events[-1]["total"], "announced length")
check(lines[-1] == {"restart": [root + "/bin/marrowleaf-desktop"]}, "restart")
PY
[ "$("$dir/root/marrowleaf/bin/marrowleaf-desktop")" = new ] || fail "the new program is not in place"
[ "$(cat "$dir/root/marrowleaf.previous/bin/marrowleaf-desktop")" = old ] || fail "the previous folder is not kept"
grep -q "INFO update check: newer build available" "$dir/state/Logs/marrowleaf.log" || fail "check not logged"
grep -q "INFO update installed; restarting" "$dir/state/Logs/marrowleaf.log" || fail "install not logged"

# A tampered package is refused and nothing changes.
printf 'x' >> "$dir/www/pkg.tar.gz"
rm -rf "$dir/root/marrowleaf.previous"
echo '[{"check": false}, {"download": null}, {"install": null}]' > "$dir/script2.json"
"$tool" update "$dir/script2.json" --state "$dir/state" --endpoint "$base/updates/latest.json" \
  --pubkey "$pubkey" --install-root "$dir/root/marrowleaf" > "$dir/out2.txt"
grep -q '{"step":1,"error":{"code":"update-signature"' "$dir/out2.txt" || fail "tampered package: $(cat "$dir/out2.txt")"
[ ! -e "$dir/root/marrowleaf.previous" ] || fail "a tampered package was installed"

# Only 127.0.0.1 is asked over plain HTTP.
"$tool" update "$dir/script2.json" --state "$dir/state" --endpoint "http://localhost:$port/updates/latest.json" \
  --pubkey "$pubkey" > "$dir/out3.txt"
grep -q '"message":"could not check for updates: the update information"' "$dir/out3.txt" || fail "localhost: $(cat "$dir/out3.txt")"

# Diagnostics of a folder's states.
printf 'error: boom\n' > "$dir/details.txt"
mkdir -p "$dir/src"
echo classic > "$dir/src/theme"; printf '#let a = 1\n' > "$dir/src/params.typ"; printf '= One\n' > "$dir/src/main.typ"
rm -rf "$dir/state/Logs"
"$tool" diagnostics --state "$dir/state" --render-log pdf --details "$dir/details.txt" --sources "$dir/src" --book-open > "$dir/diag.txt"
python3 - "$dir/diag.txt" <<'PY'
import json, sys
d = json.loads(open(sys.argv[1]).read())
def check(cond, what):
    if not cond:
        print("FAIL:", what, d, file=sys.stderr); sys.exit(1)
check(d["get"]["has_render_log"] is True, "has_render_log")
check("Book open: yes\nLast failed render: Pdf; the details" in d["get"]["text"], "plain text")
check(d["get"]["text"].endswith("Log (newest last):\n(empty)\n"), "empty log")
check("theme: classic\n\nerror: boom\n" in d["get_source"]["text"], "source text")
check("── main.typ ──" in d["get_source"]["text"], "listing")
check(list(d["report"]) == ["version", "os", "arch", "diagnostics", "log", "attachment"], "report keys")
check("Log (newest last)" not in d["report"]["diagnostics"] and d["report"]["attachment"] is None, "report")
PY
"$tool" diagnostics --state "$dir/state" --render-log pdf >/dev/null 2>&1 && fail "--render-log without --details"
echo ok
