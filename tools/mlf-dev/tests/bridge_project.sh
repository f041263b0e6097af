#!/usr/bin/env bash
# The project, import and recovery commands through the dispatcher: step tables on real
# services in a temporary data directory (answers, errors, the recent list and its log line).
set -euo pipefail
PYTHONPATH="$(dirname "$0")" exec python3 - "$1" <<'PY'
import json, os
from calls_steps import *

def body(tool, d):
    open(d + "/m.md", "w").write("---\ntitle: Short\nauthor: A\n---\n\n# One\n\nFirst words here.\n\n# Two\n\nMore.\n")
    open(d + "/x.txt", "w").write("not a manuscript")
    os.mkdir(d + "/folder.marrowleaf")
    s = d + "/state"
    status_keys = ["path", "file_name", "revision", "dirty", "can_undo", "can_redo"]
    status = lambda **kv: (lambda a: list(a) == status_keys and all(a[k] == v for k, v in kv.items()))
    lines = run(tool, [
        ("project_status", {}, null()),
        ("project_close", {}, null()),
        ("project_save", {}, error("no-project", "no project is open")),
        ("project_new", {}, answer(test=status(path=None, dirty=False))),
        ("project_save", {}, error("no-path", "the project has not been saved yet")),
        ("autosave_recover", {}, error("no-autosave", "there is no autosaved copy of this book")),
        ("import_manuscript", {"path": d + "/x.txt"}, error("unsupported-file")),
        ("import_manuscript", {"path": d + "/m.md"},
         answer(test=lambda a: list(a) == ["status", "warnings"] and a["status"]["dirty"] and a["status"]["path"] is None)),
        ("project_save_as", {"path": d + "/Book.MARROWLEAF"}, answer(test=status(file_name="Book.MARROWLEAF", dirty=False))),
        ("project_save_as", {"path": d + "/book"}, answer(test=status(file_name="book.marrowleaf", dirty=False))),
        ("recent_list", {}, answer(test=lambda a: [list(i) for i in a[:1]] == [["path", "file_name", "title", "opened_at", "unsaved"]]
                                   and a[0]["path"] == d + "/book.marrowleaf" and a[0]["title"] == "Short" and not a[0]["unsaved"])),
        ("project_open", {"path": d + "/book.marrowleaf"},
         answer(test=lambda a: list(a) == ["status", "autosave_found", "saved_at", "autosaved_at"]
                and a["autosave_found"] is False and isinstance(a["saved_at"], str) and a["autosaved_at"] is None)),
        ("undo", {}, error("nothing-to-undo")),
        ("autosave_discard", {}, answer(test=status(dirty=False))),
        ("project_open", {}, shell("command project_open missing required key path")),
        ("project_open", {"path": 3}, shell("~invalid args `path` for command `project_open`")),
        ("project_open", {"path": d + "/none.marrowleaf"}, error("not-found")),
        ("project_open", {"path": d + "/x.txt"}, error("project-damaged")),
        ("project_open", {"path": d + "/folder.marrowleaf"}, lambda l: None if "error" in l else "expected an error"),
        ("project_status", {}, answer(test=status(file_name="book.marrowleaf"))),
        ("sample_open", {"language": "DE"}, answer()),
        ("book_apply", {"ops": [{"type": "set-section-title", "section": 0, "title": "Changed"}]}, answer()),
        ("metadata_get", {}, answer(test=lambda a: a["metadata"]["lang"] == "en")),
        ("sample_open", {}, shell("command sample_open missing required key language")),
        ("sample_open", {"language": ""}, answer()),
        ("book_apply", {"ops": [{"type": "set-section-title", "section": 0, "title": "Changed"}]}, answer()),
        ("metadata_get", {}, answer(test=lambda a: a["metadata"]["lang"] == "en")),
        ("sample_open", {"language": "de"}, answer(test=lambda a: a["status"]["dirty"])),
        ("book_apply", {"ops": [{"type": "set-section-title", "section": 0, "title": "Changed"}]}, answer()),
        ("metadata_get", {}, answer(test=lambda a: a["metadata"]["lang"] == "de")),
        # The samples left unsaved took their Recovery files with them; the open one is not listed.
        ("recovery_list", {}, answer([])),
    ], s)
    # Each run that ends with unsaved changes stands for a crash: its Recovery file stays.
    run(tool, [
        ("sample_open", {"language": "en"}, answer()),
        ("book_apply", {"ops": [{"type": "set-section-title", "section": 0, "title": "Changed"}]}, answer()),
        ("recovery_list", {}, answer(test=lambda a: [i["title"] for i in a] == ["Das Fährhaus am Grauen Fluss"])),
    ], s)
    lines = run(tool, [
        ("project_new", {}, answer()),
        ("recovery_list", {}, answer(test=lambda a: len(a) == 2 and all(list(i) == ["id", "title", "authors", "words", "autosaved_at"] for i in a))),
        ("recovery_discard", {"id": "../x.marrowleaf"}, error("no-autosave")),
        ("recovery_discard", {"id": ".marrowleaf"}, error("no-autosave")),
        ("recovery_discard", {"id": "nothing"}, error("no-autosave")),
        ("recovery_discard", {}, shell("command recovery_discard missing required key id")),
    ], s)
    items = {i["title"]: i["id"] for i in lines[1]["answer"]}
    german, english = items["Das Fährhaus am Grauen Fluss"], items["The Salt Road Almanac"]
    run(tool, [
        ("recovery_open", {"id": german}, answer(test=status(path=None, dirty=True))),
        ("recovery_list", {}, answer(test=lambda a: [i["id"] for i in a] == [english])),
        ("recovery_discard", {"id": german}, error("no-autosave")),  # the open book's own file
        ("project_close", {}, null()),  # closed without saving: its file goes
        ("recovery_open", {"id": german}, error("no-autosave")),
        ("recovery_discard", {"id": english}, null()),
        ("recovery_discard", {"id": english}, error("no-autosave")),
        ("recovery_list", {}, answer([])),
    ], s)
    assert not os.path.exists(s + "/Recovery/" + german)
    assert not os.path.exists(s + "/Recovery/" + english)

    # A copy beside the project: found on opening, recovered in place of the book, discarded.
    book = d + "/book.marrowleaf"
    found = lambda a: a["autosave_found"] is True and isinstance(a["autosaved_at"], str)
    not_found = lambda a: a["autosave_found"] is False and a["autosaved_at"] is None
    change_and_crash = [
        ("project_open", {"path": book}, answer(test=lambda a: a["autosave_found"] is False)),
        ("book_apply", {"ops": [{"type": "set-section-title", "section": 0, "title": "Saved later"}]}, answer()),
        ("project_status", {}, answer(test=status(dirty=True))),
    ]
    run(tool, change_and_crash, s)
    run(tool, [
        ("project_open", {"path": book}, answer(test=found)),
        ("outline_get", {}, answer(test=lambda a: a["sections"][0]["title"] == "One")),
        ("autosave_recover", {}, answer(test=status(file_name="book.marrowleaf", dirty=True))),
        ("outline_get", {}, answer(test=lambda a: a["sections"][0]["title"] == "Saved later")),
        ("project_open", {"path": book}, answer(test=not_found)),  # the recovered changes were left unsaved
    ], s)
    run(tool, change_and_crash, s)
    run(tool, [
        ("project_open", {"path": book}, answer(test=found)),
        ("autosave_discard", {}, answer(test=status(dirty=False))),
        ("project_close", {}, null()),
        ("project_open", {"path": book}, answer(test=not_found)),
        ("book_apply", {"ops": [{"type": "set-section-title", "section": 0, "title": "Not kept"}]}, answer()),
        ("project_close", {}, null()),  # "Don't save": no copy stays
        ("project_open", {"path": book}, answer(test=not_found)),
    ], s)
    os.mkdir(book + ".autosave")  # a folder of that name is no copy
    run(tool, [("project_open", {"path": book}, answer(test=lambda a: a["autosave_found"] is False and a["autosaved_at"] is None))], s)
    os.rmdir(book + ".autosave")

    # A recent list that cannot be written: the save succeeds, one WARN line says why.
    w = d + "/unwritable"
    os.makedirs(w + "/recent.json/x")
    run(tool, [
        ("import_manuscript", {"path": d + "/m.md"}, answer()),
        ("project_save_as", {"path": d + "/second"}, answer(test=status(dirty=False))),
    ], w)
    log = open(w + "/Logs/marrowleaf.log").read().splitlines()
    assert [l.split(" ", 1)[1] for l in log] == ["WARN recent list not written: WriteFailed"], log

    # Without a data directory nothing is recorded and nothing logged.
    run(tool, [
        ("project_open", {"path": d + "/book.marrowleaf"}, answer()),
        ("recovery_list", {}, answer([])),
        ("project_save", {}, answer()),
    ])

main(body)
PY
