#!/usr/bin/env python3
"""Checks of written e-books for the epub.sh test.

  epub_check.py archive FILE.epub      mimetype first and stored, fixed entry order, methods
  epub_check.py report REPORT.json     no fatals or errors but the validator's known false positives
  epub_check.py xhtml-report TEXT      the same for the text output of single-document checks
  epub_check.py same A.epub B.epub     the same entries with the same bytes, but the modification time
"""
import json
import re
import sys
import zipfile

# The validator (4.2.6) does not know WebP pictures.
ALLOWED = ("MED-003",)


def allowed(message_id, text):
    return message_id in ALLOWED


def check_archive(path):
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        assert infos[0].filename == "mimetype", infos[0].filename
        assert infos[0].compress_type == zipfile.ZIP_STORED
        assert infos[0].extra == b"", "extra field on mimetype"
        assert z.read("mimetype") == b"application/epub+zip"
        names = [i.filename for i in infos]
        head = ["mimetype", "META-INF/container.xml", "OEBPS/content.opf", "OEBPS/nav.xhtml", "OEBPS/toc.ncx",
                "OEBPS/style/book.css"]
        assert names[:6] == head, names[:6]
        for info in infos:
            assert info.date_time == (1980, 1, 1, 0, 0, 0), info.filename
            if info.filename.startswith("OEBPS/images/") and not info.filename.endswith(".svg"):
                assert info.compress_type == zipfile.ZIP_STORED, info.filename
            elif info.filename != "mimetype":
                assert info.compress_type == zipfile.ZIP_DEFLATED, info.filename
            assert info.flag_bits & 1 == 0, "encrypted " + info.filename


def check_report(path):
    report = json.load(open(path))
    bad = [m for m in report["messages"]
           if m["severity"] in ("FATAL", "ERROR") and not allowed(m["ID"], m["message"])]
    assert not bad, json.dumps(bad, indent=1)


def check_text_report(path):
    bad = []
    for line in open(path, encoding="utf-8", errors="replace"):
        if line.startswith(("FATAL", "ERROR")):
            message_id = line.split("(", 1)[1].split(")", 1)[0] if "(" in line else ""
            if not allowed(message_id, line):
                bad.append(line.strip())
    assert not bad, "\n".join(bad)


def check_same(first, second):
    with zipfile.ZipFile(first) as a, zipfile.ZipFile(second) as b:
        assert a.namelist() == b.namelist(), sorted(set(a.namelist()) ^ set(b.namelist()))
        for name in a.namelist():
            x, y = a.read(name), b.read(name)
            if name.endswith(".opf"):
                x, y = (re.sub(rb'(dcterms:modified">)[^<]*', rb"\1", t) for t in (x, y))
            assert x == y, name


if __name__ == "__main__":
    checks = {"archive": check_archive, "report": check_report, "xhtml-report": check_text_report, "same": check_same}
    checks[sys.argv[1]](*sys.argv[2:])
