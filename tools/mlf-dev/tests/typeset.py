"""Typesets a Markdown manuscript in every theme for every print target, with and without bleed,
and checks the PDFs with the print shop's tools: page count, media and trim boxes, title and
author, every font embedded, and a structurally sound file."""
import json
import os
import re
import subprocess
import sys
import tempfile

tool, fixtures = sys.argv[1], sys.argv[2]
failures = []


def run(*args):
    return subprocess.run(args, capture_output=True, text=True)


def fail(message):
    failures.append(message)


manuscript = os.path.join(fixtures, "english-novel.md")
work = tempfile.mkdtemp()
imported = json.loads(run(tool, "import", manuscript).stdout)
PT = 72 / 25.4
BLEED = {"kdp": 3.175, "ingram-spark": 3.175, "bod": 5.0, "generic": 3.0, "none": 3.0}

for theme in ("classic", "literary", "minimal", "modern"):
    book = dict(imported["book"])
    book["style"] = dict(book["style"], theme=theme)
    book_path = os.path.join(work, f"{theme}.json")
    with open(book_path, "w") as f:
        json.dump(book, f)
    for retailer in ("kdp", "ingram-spark", "bod", "generic", "none"):
        for bleed in (False, True):
            case = f"{theme}/{retailer}/{'bleed' if bleed else 'no bleed'}"
            pdf = os.path.join(work, f"{theme}-{retailer}-{bleed}.pdf")
            args = [tool, "typeset", book_path, "--retailer", retailer, "--pdf", pdf]
            if bleed:
                args.append("--bleed")
            done = run(*args)
            if done.returncode != 0:
                fail(f"{case}: typeset failed: {done.stderr[:500]}")
                continue
            report = json.loads(done.stdout)
            if report["warnings"]:
                fail(f"{case}: engine warnings: {report['warnings'][:300]}")
            info = run("pdfinfo", "-box", pdf).stdout
            pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
            if pages != report["pages"]:
                fail(f"{case}: pdfinfo counts {pages} pages, typeset {report['pages']}")
            if "Title:           The Long Road" not in info or "Author:" not in info:
                fail(f"{case}: title or author missing:\n{info}")
            media = [float(x) for x in re.search(r"MediaBox:\s+(.*)", info).group(1).split()]
            trim = [float(x) for x in re.search(r"TrimBox:\s+(.*)", info).group(1).split()]
            width, height = book["style"]["trim"]["width_mm"], book["style"]["trim"]["height_mm"]
            if abs((trim[2] - trim[0]) - width * PT) > 0.5 or abs((trim[3] - trim[1]) - height * PT) > 0.5:
                fail(f"{case}: trim box {trim} is not the trim {width} x {height} mm")
            b = BLEED[retailer] * PT if bleed else 0
            inside = b if retailer == "bod" else 0
            if abs((media[3] - media[1]) - (height * PT + 2 * b)) > 0.5:
                fail(f"{case}: media box height {media} does not add the bleed at top and bottom")
            if abs((media[2] - media[0]) - (width * PT + b + inside)) > 0.5:
                fail(f"{case}: media box width {media} does not add the bleed outside (and inside for bod)")
            fonts = run("pdffonts", pdf).stdout.splitlines()[2:]
            if not fonts or any(line.split()[-5] != "yes" for line in fonts):
                fail(f"{case}: not every font is embedded:\n" + "\n".join(fonts))
            check = run("qpdf", "--check", pdf)
            if check.returncode != 0:
                fail(f"{case}: qpdf --check: {check.stdout[-400:]}{check.stderr[-400:]}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
