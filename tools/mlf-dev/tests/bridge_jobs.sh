#!/usr/bin/env bash
# The preview, preflight and export commands through `mlf-dev calls --events` on the system's
# engine: answers, the "job" events in order and before the answer that caused them, waits,
# page bytes, the kept summary, the refused overwrite of the open project, and the written
# PDF and EPUB through qpdf, pdfinfo and epubcheck.
set -euo pipefail
PYTHONPATH="$(dirname "$0")" exec python3 - "$1" <<'PY'
import json, os, struct, subprocess
from calls_steps import *

def calls(tool, steps, d, state):
    """Runs the steps with --events; gives the lines: ("event", payload) or ("step", line)."""
    path = d + "/script.json"
    with open(path, "w") as f:
        json.dump(steps, f)
    done = subprocess.run([tool, "calls", path, "--events", "--state", state], capture_output=True, text=True)
    if done.returncode != 0:
        raise Failed(f"calls exited {done.returncode}: {done.stderr}")
    out = []
    for text in done.stdout.splitlines():
        line = json.loads(text)
        if "event" in line:
            assert line["event"] == "job" and list(line) == ["event", "payload"], text
            out.append(("event", line["payload"]))
        else:
            out.append(("step", line))
    return out

def check_steps(lines, rows):
    answers = [l for kind, l in lines if kind == "step"]
    assert len(answers) == len(rows), f"{len(answers)} answers for {len(rows)} steps"
    bad = []
    for i, (row, line) in enumerate(zip(rows, answers)):
        why = row[1](line) if row[1] else None
        if why:
            bad.append(f"step {i} {json.dumps(row[0])}: {why}; got {json.dumps(line)[:300]}")
    if bad:
        raise Failed("\n".join(bad))

def events(lines, job):
    return [p for kind, p in lines if kind == "event" and p["job"] == job]

def waited(line):
    return None if line == {"waited": True} else "expected waited true"

def body(tool, d):
    open(d + "/m.md", "w").write("---\ntitle: Short\nauthor: A\nlang: en\n---\n\n# One\n\nFirst words here.\n\n# Two\n\nMore.\n")
    state = d + "/state"
    book = d + "/book"
    step = lambda name, args=None, out=None: dict({"command": name, "args": args or {}}, **({"out": out} if out else {}))
    overwrite = "the export would overwrite the open project; choose another file name"
    no_project = error("no-project", "no project is open")
    rows = [
        (step("preview_render", {"pages": [0], "scale": 1}), no_project),
        (step("preflight"), no_project),
        (step("export_pdf", {"path": d + "/a.pdf"}), no_project),
        (step("export_epub", {"path": d + "/a.epub", "kindle": False}), no_project),
        (step("preview_summary"), null()),
        (step("preview_page", {"doc": "00000000000000ff", "index": 0, "scale": 1}),
         error("page-not-cached", "the page is not in the preview cache; ask for a preview of it")),
        ({"wait": "jobs"}, waited),
        (step("import_manuscript", {"path": d + "/m.md"}), answer()),
        (step("project_save_as", {"path": book}), answer()),
        (step("export_pdf", {"path": book + ".marrowleaf"}), error("write-failed", overwrite)),
        (step("export_epub", {"path": book + ".marrowleaf.autosave", "kindle": True}), error("write-failed", overwrite)),
        (step("export_pdf", {"path": d + "/./book.marrowleaf"}), error("write-failed", overwrite)),
        (step("preview_render", {"pages": [0, 0, 2], "scale": 1.25}), answer(1)),
        ({"wait": "jobs"}, waited),
        (step("preflight"), answer(2)),
        (step("export_pdf", {"path": d + "/book.pdf"}), answer(3)),
        (step("export_epub", {"path": d + "/book.epub", "kindle": False}), answer(4)),
        (step("export_epub", {"path": d + "/kindle.epub", "kindle": True}), answer(5)),
        (step("preview_render", {"pages": [], "scale": 50}), answer(6)),
        ({"wait": "jobs"}, waited),
    ]
    lines = calls(tool, [r[0] for r in rows], d, state)
    check_steps(lines, rows)

    # Each job's "queued" comes before the answer with its number.
    for i, (kind, line) in enumerate(lines):
        if kind == "step" and isinstance(line.get("answer"), int):
            before = [p for k, p in lines[:i] if k == "event" and p["job"] == line["answer"]]
            assert before and before[0]["kind"] == "queued", (line, before)
    for p in (p for k, p in lines if k == "event"):
        assert list(p)[:2] == ["kind", "job"], p

    preview = events(lines, 1)
    kinds = [p["kind"] for p in preview]
    assert kinds[:2] == ["queued", "started"] and kinds[-1] == "done", kinds
    rendered = [p for p in preview if p["kind"] == "rendered"]
    final = rendered[-1]
    assert list(final) == ["kind", "job", "doc", "page_count", "labels", "outline", "warnings", "images", "provisional"], final
    assert not final["provisional"] and len(final["doc"]) == 16 and len(final["labels"]) == final["page_count"]
    pages = [p for p in preview if p["kind"] == "page" and p["doc"] == final["doc"]]
    assert [p["index"] for p in pages] == [0, 2], pages
    assert all(p["scale"] == 1.25 for p in pages)

    steps = [p["step"] for p in events(lines, 3) if p["kind"] == "progress"]
    assert steps[-2:] == ["pdf", "saving"], steps
    exported = [p for p in events(lines, 3) if p["kind"] == "exported"]
    assert exported == [{"kind": "exported", "job": 3, "path": d + "/book.pdf", "bytes": os.path.getsize(d + "/book.pdf")}], exported
    preflight = [p for p in events(lines, 2) if p["kind"] == "preflight"]
    assert len(preflight) == 1 and list(preflight[0]) == ["kind", "job", "page_count", "print", "epub"], preflight
    for f in preflight[0]["print"]:
        keys = list(f)
        assert keys[:2] == ["severity", "code"] and keys[-1] == "message" and "location" not in keys[:2], f
    for f in preflight[0]["epub"]:
        keys = list(f)
        assert keys[0] == "severity" and keys[-1] == "message", f
        assert keys[1] == "location" or keys[1] == "code", f
    failed = [p for p in events(lines, 6) if p["kind"] == "failed"]
    assert len(failed) == 1 and failed[0]["error"]["kind"] == "request" and failed[0]["error"]["has_log"] is False, failed
    log = open(state + "/Logs/marrowleaf.log").read()
    assert "ERROR job 6 failed: Request, Internal, render log none" in log, log
    for job in (4, 5):
        assert [p["kind"] for p in events(lines, job)][-2:] == ["exported", "done"], events(lines, job)

    # A second run of the same book makes the same document: its pages and summary by id.
    doc, width, height = final["doc"], pages[-1]["width"], pages[-1]["height"]
    rows = [
        (step("import_manuscript", {"path": d + "/m.md"}), answer()),
        (step("preview_render", {"pages": [2], "scale": 1.25}), answer(1)),
        ({"wait": "jobs"}, waited),
        (step("preview_page", {"doc": doc, "index": 2, "scale": 1.25}, d + "/page.bin"), nbytes(8 + width * height * 4)),
        (step("preview_page", {"doc": doc.upper(), "index": 2, "scale": 1.2500001}),
         error("page-not-cached")),
        (step("project_close"), None),
        (step("preview_summary"), answer(test=lambda a: a["doc"] == doc and list(a) == ["doc", "page_count", "labels", "outline", "warnings", "images"])),
    ]
    lines = calls(tool, [r[0] for r in rows], d, d + "/state2")
    check_steps(lines, rows)
    raw = open(d + "/page.bin", "rb").read()
    assert struct.unpack("<II", raw[:8]) == (width, height)

    # The written files.
    subprocess.run(["qpdf", "--check", d + "/book.pdf"], check=True, capture_output=True)
    info = subprocess.run(["pdfinfo", d + "/book.pdf"], check=True, capture_output=True, text=True).stdout
    assert "Title:           Short" in info and f"Pages:           {final['page_count']}" in info, info
    for name in ("book.epub", "kindle.epub"):
        check = subprocess.run(["java", "-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC", "-jar", "/usr/share/java/epubcheck.jar", d + "/" + name], capture_output=True, text=True)
        assert check.returncode == 0 and "No errors or warnings detected." in check.stdout, check.stdout + check.stderr

main(body)
PY
