#!/usr/bin/env bash
# The book and edit commands through the dispatcher: reading the book, metadata, outline and
# sections, batches of edits refused whole or by position, and the metadata check.
set -euo pipefail
PYTHONPATH="$(dirname "$0")" exec python3 - "$1" <<'PY'
from calls_steps import *

def body(tool, d):
    open(d + "/m.md", "w").write("---\ntitle: Short\nauthor: A\n---\n\n# One\n\nFirst words here.\n\n# Two\n\nMore.\n")
    entry_keys = ["id", "kind", "title", "numbering", "number", "has_epigraph", "has_design", "design_names",
                  "kind_key", "blocks", "words", "epigraph_words"]
    no_changes = {"metadata": False, "style": False, "target": False, "outline": False, "sections": []}
    title = lambda t: {"type": "set-section-title", "section": 0, "title": t}
    lines = run(tool, [
        ("book_apply", {"ops": []}, error("no-project")),
        ("book_get", {}, error("no-project")),
        ("metadata_get", {}, error("no-project")),
        ("outline_get", {}, error("no-project")),
        ("section_get", {"index": 0}, error("no-project")),
        ("undo", {}, error("no-project")),
        ("metadata_check", {"metadata": {"title": "T", "authors": ["A"], "lang": "en", "unknown": 1}},
         answer(test=lambda a: isinstance(a, list))),
        ("metadata_check", {"metadata": {"title": "T", "authors": []}}, shell("~missing field `lang`")),
        ("project_new", {}, answer()),
        ("outline_get", {}, answer(test=lambda a: a["sections"] == [] and list(a) == ["revision", "sections"])),
        ("book_get", {}, answer(test=lambda a: a["book"]["sections"] == [] and a["section_ids"] == [])),
        ("import_manuscript", {"path": d + "/m.md"}, answer()),
        ("undo", {}, error("nothing-to-undo")),
        ("book_apply", {"ops": []}, answer(test=lambda a: a["changes"] == no_changes and a["status"]["can_undo"] is False)),
        ("book_apply", {"ops": None}, shell("~expected a sequence")),
        ("book_apply", {"ops": {}}, shell("~expected a sequence")),
        ("book_apply", {}, shell("command book_apply missing required key ops")),
        ("book_apply", {"ops": [title("A"), {"type": "no-such-op"}, title("B")]},
         shell("~invalid args `ops` for command `book_apply`: unknown variant `no-such-op`")),
        ("book_apply", {"ops": [title("A"), title("B"), {"type": "set-section-title", "section": 9, "title": "C"}]},
         error("invalid-op", op=2)),
        ("section_get", {"index": 2}, error("no-such-section")),
        ("section_get", {"index": -1}, shell("~invalid args `index` for command `section_get`")),
        ("section_get", {"index": 1.5}, shell("~invalid args `index` for command `section_get`")),
        ("section_get", {"index": 1}, answer(test=lambda a: list(a) == ["revision", "id", "section"])),
        ("book_get", {}, answer(test=lambda a: list(a) == ["revision", "book", "section_ids"]
                                 and len(a["section_ids"]) == len(a["book"]["sections"]) == 2)),
        ("metadata_get", {}, answer(test=lambda a: list(a) == ["revision", "metadata"] and a["metadata"]["title"] == "Short")),
        ("book_apply", {"ops": [
            {"type": "set-section-kind", "section": 0, "kind": "part"},
            {"type": "set-section-title", "section": 1},
            {"type": "set-section-numbering", "section": 1, "numbering": {"type": "none"}},
            {"type": "set-section-kind", "section": 1, "kind": "other"}]},
         answer(test=lambda a: a["status"]["can_undo"] and a["changes"]["outline"])),
        ("outline_get", {}, answer(test=lambda a: all(list(e) == entry_keys for e in a["sections"]))),
        ("book_apply", {"ops": [{"type": "set-section-kind", "section": 1, "kind": "foreword"}]}, answer()),
        ("outline_get", {}, answer()),
        ("undo", {}, answer(test=lambda a: a["status"]["can_redo"])),
        ("redo", {}, answer()),
        ("redo", {}, error("nothing-to-redo")),
    ])
    # A batch refused whole left the book as it was: the section titles are the imported ones.
    assert [s.get("title") for s in lines[23]["answer"]["book"]["sections"]] == ["One", "Two"], lines[23]
    assert lines[22]["answer"]["id"] == lines[23]["answer"]["section_ids"][1]
    part, other = lines[26]["answer"]["sections"]
    assert part["kind"] == "part" and part["kind_key"] == "parts", part
    assert other["kind_key"] == "chapters" and other["title"] is None and other["number"] is None, other
    assert other["has_design"] is False and other["design_names"] == [], other
    assert lines[28]["answer"]["sections"][1]["kind_key"] == "front-matter", lines[28]

main(body)
PY
