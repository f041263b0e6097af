#!/usr/bin/env bash
# The picture and cover commands through the dispatcher: the cover's answer with and without a
# cover, its size limit, pictures inserted at the end of a section, the design picture lists,
# and pictures read back byte for byte.
set -euo pipefail
PYTHONPATH="$(dirname "$0")" exec python3 - "$1" <<'PY'
import os, struct, zlib
from calls_steps import *

def png(w, h):
    def chunk(k, data):
        return struct.pack(">I", len(data)) + k + data + struct.pack(">I", zlib.crc32(k + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + b"\0\0\0" * w for _ in range(h))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")

def jpeg(size):
    head = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    sof = b"\xff\xc0\x00\x11\x08\x00\x20\x00\x30\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"
    body = head + sof
    return body + b"\0" * (size - len(body) - 2) + b"\xff\xd9"

def body(tool, d):
    open(d + "/m.md", "w").write("---\ntitle: Short\nauthor: A\n---\n\n# One\n\nFirst words here.\n\n# Two\n\nMore.\n")
    open(d + "/pic.png", "wb").write(png(4, 3))
    open(d + "/exact.jpg", "wb").write(jpeg(4_000_000))
    open(d + "/over.jpg", "wb").write(jpeg(4_000_001))
    open(d + "/text.txt", "w").write("not a picture")
    os.mkdir(d + "/folder")
    no_changes = {"metadata": False, "style": False, "target": False, "outline": False, "sections": []}
    one_finding = lambda a: a["cover"] is None and [f["code"] for f in a["findings"]] == ["EPUB_NO_COVER"]
    lines = run(tool, [
        ("cover_get", {}, error("no-project")),
        ("cover_image", {}, error("no-project")),
        ("asset_info", {"id": "x"}, error("no-project")),
        ("image_insert", {"at": [0, 0], "path": d + "/pic.png"}, error("no-project")),
        ("import_manuscript", {"path": d + "/m.md"}, answer()),
        ("cover_get", {}, answer(test=lambda a: list(a) == ["revision", "cover", "findings"] and one_finding(a))),
        ("cover_image", {}, error("no-cover")),
        ("cover_remove", {}, answer(test=lambda a: a["changes"] == no_changes and a["status"]["can_undo"] is False)),
        ("undo", {}, error("nothing-to-undo")),
        ("cover_set", {"path": d + "/folder"}, error("read-failed")),
        ("cover_set", {"path": d + "/none.jpg"}, error("not-found")),
        ("cover_set", {"path": d + "/text.txt"}, error("cover-format")),
        ("cover_set", {"path": d + "/over.jpg"}, error("cover-too-large")),
        ("cover_set", {"path": "relative.jpg"}, shell("~expected an absolute path")),
        ("cover_set", {"path": d + "/exact.jpg"}, answer(test=lambda a: a["changes"]["metadata"])),
        ("cover_get", {}, answer(test=lambda a: list(a["cover"]) == ["asset", "media_type", "width_px", "height_px", "bytes"]
                                 and a["cover"]["media_type"] == "image/jpeg" and a["cover"]["bytes"] == 4_000_000)),
        ("cover_image", {}, nbytes(4_000_000), d + "/cover.out"),
        ("image_insert", {"at": [0, 1], "path": d + "/pic.png"},
         answer(test=lambda a: list(a) == ["status", "changes", "image"] and a["image"]["width_px"] == 4)),
        ("outline_get", {}, answer(test=lambda a: a["sections"][0]["blocks"] == 2)),
        ("image_insert", {"at": {"section": 0, "block": 3}, "path": d + "/pic.png"}, error("invalid-op", op=0)),
        ("image_insert", {"at": [2, 0], "path": d + "/pic.png"}, error("invalid-op", op=0)),
        ("image_insert", {"at": [0, 0], "path": d + "/text.txt"}, error("image-format")),
        ("image_replace", {"at": [0, 0], "path": d + "/pic.png"}, error("invalid-op", op=0)),
        ("image_replace", {"at": [0, 1], "path": d + "/pic.png"}, answer()),
        ("asset_info", {"id": "pic.png"}, answer(test=lambda a: a["asset"] == "pic.png")),
        ("asset_info", {"id": "PIC.png"}, error("no-such-image")),
        ("asset_image", {"id": "PIC.png"}, error("no-such-image")),
        ("asset_image", {"id": "pic.png"}, nbytes(os.path.getsize(d + "/pic.png")), d + "/pic.out"),
        ("list_picture_add", {"param": "opener-images", "path": d + "/pic.png", "name": None}, answer()),
        ("list_picture_add", {"param": "opener-images", "path": d + "/pic.png"}, answer()),
        ("list_picture_add", {"param": "opener-images", "path": d + "/pic.png", "name": 3}, shell("~expected a string")),
        ("list_entry_rename", {"param": "opener-images", "from": "no-such-entry", "to": "x"}, error("invalid-settings")),
        ("param_image_set", {"name": "no-such-param", "path": d + "/pic.png"}, error("invalid-settings")),
        ("settings_get", {}, answer()),
    ])
    assert open(d + "/cover.out", "rb").read() == open(d + "/exact.jpg", "rb").read()
    assert open(d + "/pic.out", "rb").read() == open(d + "/pic.png", "rb").read()
    # Both list additions (name null, name left out) stored one entry each, named alike.
    entries = lines[33]["answer"]["style"]["params"]["opener-images"]
    assert len(entries) == 2, entries

    # A project file whose metadata names a cover that no picture has, and whose meta has no
    # modification time.
    import json, zipfile
    run(tool, [("import_manuscript", {"path": d + "/m.md"}, answer()),
               ("project_save_as", {"path": d + "/plain"}, answer())])
    with zipfile.ZipFile(d + "/plain.marrowleaf") as z:
        book = json.loads(z.read("book.json"))
        meta = json.loads(z.read("meta.json"))
    book["metadata"]["cover"] = "nothing.jpg"
    del meta["modified"]
    with zipfile.ZipFile(d + "/dangling.marrowleaf", "w") as z:
        z.writestr("meta.json", json.dumps(meta))
        z.writestr("book.json", json.dumps(book))
    run(tool, [
        ("project_open", {"path": d + "/dangling.marrowleaf"}, answer(test=lambda a: a["saved_at"] is None)),
        ("cover_get", {}, answer(test=lambda a: a["cover"] is None and len(a["findings"]) >= 1)),
        ("cover_image", {}, error("no-cover")),
    ])

main(body)
PY
