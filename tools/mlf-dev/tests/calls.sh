#!/usr/bin/env bash
# Checks of `mlf-dev calls`: a script of project, edit, picture and settings steps on one
# workspace, the answer lines, bytes written to "out", the Recovery folder and the exit codes.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

python3 - "$dir" <<'PY'
import struct, sys, zlib
d = sys.argv[1]
def png(w, h):
    def chunk(k, data):
        return struct.pack(">I", len(data)) + k + data + struct.pack(">I", zlib.crc32(k + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + b"\0\0\0" * w for _ in range(h))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(d + "/pic.png", "wb").write(png(4, 3))
open(d + "/m.md", "w").write("---\ntitle: Short\nauthor: A\n---\n\n# One\n\nFirst words here.\n\n# Two\n\nMore.\n")
open(d + "/x.txt", "w").write("not a manuscript")
PY

cat > "$dir/script.json" <<EOF
[{"command": "project_status"},
 {"command": "import_manuscript", "args": {"path": "$dir/x.txt"}},
 {"command": "import_manuscript", "args": {"path": "$dir/m.md"}},
 {"command": "outline_get"},
 {"command": "image_insert", "args": {"at": {"section": 0, "block": 1}, "path": "$dir/pic.png"}},
 {"command": "asset_info", "args": {"id": "pic.png"}},
 {"command": "asset_image", "args": {"id": "pic.png"}, "out": "$dir/out.png"},
 {"command": "image_replace", "args": {"at": [0, 0], "path": "$dir/pic.png"}},
 {"command": "undo"},
 {"command": "redo"},
 {"command": "redo"},
 {"command": "cover_set", "args": {"path": "$dir/pic.png"}},
 {"command": "cover_get"},
 {"command": "settings_set", "args": {"change": {"params": {"accent-colour": "#336699"}}}},
 {"command": "project_save_as", "args": {"path": "$dir/book"}},
 {"command": "book_get"},
 {"command": "project_close"},
 {"command": "project_open", "args": {"path": "$dir/book.marrowleaf"}},
 {"command": "design_presets"},
 {"command": "project_save_as"}]
EOF
"$tool" calls "$dir/script.json" --state "$dir/state" > "$dir/answers.jsonl" || fail "calls exit $?"
python3 - "$dir" <<'PY' || fail "answers"
import json, os, sys
d = sys.argv[1]
lines = [json.loads(l) for l in open(d + "/answers.jsonl")]
assert len(lines) == 20, len(lines)
assert lines[0] == {"answer": None}, lines[0]
assert lines[1]["error"]["code"] == "unsupported-file", lines[1]
status = lines[2]["answer"]["status"]
assert list(status) == ["path", "file_name", "revision", "dirty", "can_undo", "can_redo"], status
assert status["path"] is None and status["dirty"] and status["revision"] == 1, status
outline = lines[3]["answer"]
assert [s["id"] for s in outline["sections"]] == [1, 2] and outline["sections"][0]["words"] == 3, outline
image = lines[4]["answer"]
assert image["changes"] == {"metadata": False, "style": False, "target": False, "outline": False, "sections": [1]}
assert image["image"] == {"asset": "pic.png", "media_type": "image/png", "width_px": 4, "height_px": 3,
                          "dpi": None, "bytes": os.path.getsize(d + "/pic.png")}, image["image"]
assert lines[5]["answer"]["asset"] == "pic.png"
assert lines[6] == {"bytes": os.path.getsize(d + "/pic.png")}
assert open(d + "/out.png", "rb").read() == open(d + "/pic.png", "rb").read()
assert lines[7]["error"] == {"code": "invalid-op", "op": 0,
                             "message": "change 1 of the book could not be made: block 0 of section 0 is not a picture"}, lines[7]
assert lines[8]["answer"]["status"]["can_redo"] is True
assert lines[10]["error"]["code"] == "nothing-to-redo"
cover = lines[12]["answer"]
assert cover["cover"]["asset"] == "cover.png" and cover["revision"] == lines[11]["answer"]["status"]["revision"]
assert lines[13]["answer"]["settings"]["style"]["params"] == {"accent-colour": "#336699"}
saved = lines[14]["answer"]
assert saved["file_name"] == "book.marrowleaf" and not saved["dirty"], saved
book = lines[15]["answer"]
assert list(book) == ["revision", "book", "section_ids"] and book["section_ids"] == [1, 2], book
assert lines[16] == {"answer": None}
opened = lines[17]["answer"]
assert opened["autosave_found"] is False and opened["saved_at"] and opened["autosaved_at"] is None, opened
presets = lines[18]["answer"]
assert list(presets) == ["trims", "retailers", "pictures", "page_types"] and len(presets["pictures"]) == 38
assert lines[19]["error"] == "command project_save_as missing required key path", lines[19]
PY

# An untitled book's changes reach its Recovery file before the next step.
cat > "$dir/recovery.json" <<'EOF'
[{"command": "sample_open", "args": {"language": "de"}},
 {"command": "cover_set", "args": {"path": "/nonexistent/x.png"}},
 {"command": "settings_set", "args": {"change": {"trim": {"width_mm": 148, "height_mm": 210}}}},
 {"command": "project_status"}]
EOF
"$tool" calls "$dir/recovery.json" --state "$dir/state2" > "$dir/r.jsonl"
ls "$dir/state2/Recovery/"untitled-*-1.marrowleaf >/dev/null || fail "no Recovery file"
grep -q '"not-found"' "$dir/r.jsonl" || fail "missing cover file"

# Edit operations read by the command bridge's reader: applied, refused whole, undone.
cat > "$dir/apply.json" <<EOF
[{"command": "import_manuscript", "args": {"path": "$dir/m.md"}},
 {"command": "book_apply", "args": {"ops": [{"type": "set-section-title", "section": 1, "title": "Zwei"}]}},
 {"command": "book_apply", "args": {"ops": [{"type": "set-section-title", "section": 0, "title": "x"}, {"type": "bogus"}]}},
 {"command": "book_get"},
 {"command": "undo"},
 {"command": "book_get"}]
EOF
"$tool" calls "$dir/apply.json" > "$dir/a.jsonl"
python3 - "$dir/a.jsonl" <<'PY' || fail "book_apply"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
assert lines[1]["answer"]["changes"]["outline"] is True, lines[1]
assert lines[2]["error"].startswith("invalid args `ops` for command `book_apply`: unknown variant `bogus`"), lines[2]
titles = lambda line: [s.get("title") for s in line["answer"]["book"]["sections"]]
assert titles(lines[3]) == ["One", "Zwei"], titles(lines[3])
assert titles(lines[5]) == ["One", "Two"], titles(lines[5])
PY

set +e
"$tool" calls > /dev/null 2>&1; [ $? -eq 2 ] || fail "usage"
echo "[" > "$dir/bad.json"
"$tool" calls "$dir/bad.json" > /dev/null 2>&1; [ $? -eq 1 ] || fail "unreadable script"
set -e
echo ok
