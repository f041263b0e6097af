#!/usr/bin/env bash
# Checks of the stored-state commands through the tool: autosave scripts (answers, callbacks,
# what is on disk), preferences, the recent list and update information.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
expect() {  # expect NAME EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}

book() {  # book FILE TITLE
  printf '{"format_version": 2, "metadata": {"title": "%s", "authors": [], "lang": "en"}, "sections": [], "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}}}' "$2" > "$1"
}
book "$dir/a.json" "Alpha"
book "$dir/b.json" "Beta"
touch "$dir/file"

# --- autosave -------------------------------------------------------------------------------
cat > "$dir/s1.json" <<JSON
[{"post": "write", "target": {"kind": "saved-copy", "path": "$dir/p.marrowleaf"}, "book": "$dir/a.json"},
 {"post": "write", "target": {"kind": "saved-copy", "path": "$dir/p.marrowleaf"}, "book": "$dir/b.json"},
 {"flush": null},
 {"post": "write", "target": {"kind": "recovery-file", "path": "$dir/file/Recovery/u.marrowleaf"}, "book": "$dir/a.json"},
 {"flush": null},
 {"post": "remove", "target": {"kind": "recovery-file", "path": "$dir/none.marrowleaf"}},
 {"flush": null},
 {"post": "write", "target": {"kind": "recovery-file", "path": "$dir/R/deep/u.marrowleaf"}, "book": "$dir/a.json"},
 {"cancel": null},
 {"flush": null},
 {"post": "write", "target": {"kind": "recovery-file", "path": "$dir/R/u.marrowleaf"}, "book": "$dir/a.json"}]
JSON
out="$("$tool" autosave "$dir/s1.json" --quiet-ms 5000 --longest-ms 5000)"
expect "autosave s1" '{"step":0,"answer":null}
{"step":1,"answer":null}
{"step":2,"answer":{"outcome":"finished"}}
{"step":3,"answer":null}
{"callback":{"action":"Write","code":"WriteFailed"}}
{"step":4,"answer":{"outcome":"failed","action":"Write","code":"WriteFailed"}}
{"step":5,"answer":null}
{"step":6,"answer":{"outcome":"finished"}}
{"step":7,"answer":null}
{"step":8,"answer":null}
{"step":9,"answer":{"outcome":"finished"}}
{"step":10,"answer":null}' "$out"
[ -f "$dir/p.marrowleaf.autosave" ] || fail "no autosave copy"
[ ! -e "$dir/p.marrowleaf" ] || fail "the project itself was written"
[ ! -e "$dir/R" ] || fail "a cancelled or dropped request was written"
python3 - "$dir/p.marrowleaf.autosave" <<'PY' || fail "copy content"
import json, sys, zipfile
assert json.loads(zipfile.ZipFile(sys.argv[1]).read("book.json"))["metadata"]["title"] == "Beta"
PY

# With short delays a write happens without a flush.
printf '[{"post": "write", "target": {"kind": "recovery-file", "path": "%s"}, "book": "%s"}, {"sleep_ms": 1500}]' \
  "$dir/Rec/x/u.marrowleaf" "$dir/a.json" > "$dir/s2.json"
"$tool" autosave "$dir/s2.json" --quiet-ms 10 --longest-ms 20 > /dev/null
[ -f "$dir/Rec/x/u.marrowleaf" ] || fail "the quiet delay did not lead to a write"

# --- recovery folder ------------------------------------------------------------------------
mkdir -p "$dir/Recovery"
printf '[{"post": "write", "target": {"kind": "recovery-file", "path": "%s"}, "book": "%s"}, {"post": "write", "target": {"kind": "recovery-file", "path": "%s"}, "book": "%s"}, {"flush": null}]' \
  "$dir/Recovery/a.marrowleaf" "$dir/a.json" "$dir/Recovery/b.MARROWLEAF" "$dir/b.json" > "$dir/s3.json"
"$tool" autosave "$dir/s3.json" --quiet-ms 0 --longest-ms 0 > /dev/null  # the second replaces the first only if still waiting
printf '[{"post": "write", "target": {"kind": "recovery-file", "path": "%s"}, "book": "%s"}, {"flush": null}]' \
  "$dir/Recovery/a.marrowleaf" "$dir/a.json" > "$dir/s4.json"
"$tool" autosave "$dir/s4.json" > /dev/null
touch -d '2024-05-01T09:30:07Z' "$dir/Recovery/a.marrowleaf"
touch -d '2024-05-01T09:30:07.5Z' "$dir/Recovery/b.MARROWLEAF"
echo damaged > "$dir/Recovery/c.marrowleaf"
echo x > "$dir/Recovery/.marrowleaf"
expect "recovery list" '[{"id":"b.MARROWLEAF","title":"Beta","authors":[],"words":0,"autosaved_at":"2024-05-01T09:30:07.5Z"},{"id":"a.marrowleaf","title":"Alpha","authors":[],"words":0,"autosaved_at":"2024-05-01T09:30:07Z"}]' \
  "$("$tool" recovery-list "$dir/Recovery")"
expect "recovery list own" '[{"id":"a.marrowleaf","title":"Alpha","authors":[],"words":0,"autosaved_at":"2024-05-01T09:30:07Z"}]' \
  "$("$tool" recovery-list "$dir/Recovery" --own b.MARROWLEAF)"
expect "recovery resolve damaged" "$dir/Recovery/c.marrowleaf" "$("$tool" recovery-resolve "$dir/Recovery" c.marrowleaf)"
for id in b.MARROWLEAF .marrowleaf .. "a/b" missing.marrowleaf; do
  set +e
  err="$("$tool" recovery-resolve "$dir/Recovery" "$id" --own b.MARROWLEAF 2>&1 >/dev/null)"; status=$?
  set -e
  expect "recovery resolve $id" '1 {"code":"no-autosave","message":"there is no autosaved copy of this book"}' "$status $err"
done
expect "recovery missing folder" '[]' "$("$tool" recovery-list "$dir/none")"

# --- preferences ----------------------------------------------------------------------------
expect "prefs default" '{"ui_language":null,"update_check":false,"default_folder":null,"welcome_seen":false,"tour_seen":false}' \
  "$("$tool" prefs-get "$dir/data")"
printf '{"ui_language": "en-GB", "update_check": true, "default_folder": "/home", "tour_seen": true}' > "$dir/prefs.json"
expect "prefs set" '{"ui_language":"en-GB","update_check":true,"default_folder":"/home","welcome_seen":false,"tour_seen":true}' \
  "$("$tool" prefs-set "$dir/data" "$dir/prefs.json")"
printf '{"ui_language": "en_GB"}' > "$dir/bad.json"
set +e
err="$("$tool" prefs-set "$dir/data" "$dir/bad.json" 2>&1 >/dev/null)"; status=$?
set -e
expect "prefs bad status" 1 "$status"
expect "prefs bad" '{"code":"invalid-settings","message":"invalid settings: `en_GB` is no language tag"}' "$err"
expect "prefs kept" '{"ui_language":"en-GB","update_check":true,"default_folder":"/home","welcome_seen":false,"tour_seen":true}' \
  "$("$tool" prefs-get "$dir/data")"

# --- recent projects ------------------------------------------------------------------------
touch "$dir/one.marrowleaf" "$dir/two.marrowleaf" "$dir/two.marrowleaf.autosave"
"$tool" recent-add "$dir/data" "$dir/one.marrowleaf" "One"
"$tool" recent-add "$dir/data" "$dir/two.marrowleaf" "Two"
python3 - "$("$tool" recent-list "$dir/data")" "$dir" <<'PY' || fail "recent list"
import json, sys, re
items, d = json.loads(sys.argv[1]), sys.argv[2]
assert [(i["path"], i["file_name"], i["title"], i["unsaved"]) for i in items] == [
    (d + "/two.marrowleaf", "two.marrowleaf", "Two", True),
    (d + "/one.marrowleaf", "one.marrowleaf", "One", False)], items
assert all(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?Z", i["opened_at"]) for i in items), items
assert list(items[0]) == ["path", "file_name", "title", "opened_at", "unsaved"]
PY
"$tool" recent-clear "$dir/data"
expect "recent cleared" '[]' "$("$tool" recent-list "$dir/data")"
expect "recent file" '{
  "projects": []
}' "$(cat "$dir/data/recent.json")"

# --- update information ---------------------------------------------------------------------
expect "update same" '{"type":"up-to-date"}' "$("$tool" update-check 0.2.0)"
expect "update unreadable" '{"type":"unreadable"}' "$("$tool" update-check V1.0.0)"
printf '  Better.\n\n' > "$dir/notes"
expect "update available" '{"type":"available","version":"0.10.0","notes":"Better.","released":"2024-02-29"}' \
  "$("$tool" update-check ' v0.10.0 ' --notes-file "$dir/notes" --released 2024-2-29)"
expect "update no notes" '{"type":"available","version":"1.0.0","notes":null,"released":"0033-05-07"}' \
  "$("$tool" update-check 1.0.0 --released 33-5-7)"
set +e
err="$("$tool" update-check 1.0.0 --released 2023-2-29 2>&1 >/dev/null)"; status=$?
set -e
expect "update bad date" '1 {"code":"update-check-failed","message":"could not check for updates: the release date in the update information"}' "$status $err"
echo ok
