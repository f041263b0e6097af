#!/usr/bin/env python3
"""The window as an author meets it, driven through WebKitWebDriver: welcome with an open dialog
closed again, the sample book, the manuscript with a picture dropped into it, the design stage
with a page drawn, a round trip between the two stages after which the page and the picture are
still drawn on screen, the export stage with the check's findings and a save dialog closed
again; the log then holds no error. What is on screen is read from the driver's screenshots, which stay in the folder given.

Usage: webdriver.py PROGRAM SHOTS_DIR WORK_DIR (the data folder is $XDG_DATA_HOME). Exit 77
(skipped) when the driver cannot start."""
import base64
import ctypes
import json
import os
import socket
import struct
import subprocess
import sys
import time
import urllib.error
import urllib.request
import zlib

PROGRAM, SHOTS, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
# The watch of the preview's leaves that the browser checks use too.
LEAF_WATCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "web", "tests", "browser",
                          "leaf_watch.js")
LOG = os.path.join(os.environ["XDG_DATA_HOME"], "app.marrowleaf.desktop", "Logs", "marrowleaf.log")


class Failure(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """The few WebDriver commands the flow needs, over plain HTTP."""

    def __init__(self):
        self.port = free_port()
        self.output = open(os.path.join(WORK, "driver.log"), "w")
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], stdout=self.output,
                                        stderr=subprocess.STDOUT)
        self.session = None

    def started(self):
        end = time.time() + 20
        while time.time() < end and self.process.poll() is None:
            try:
                urllib.request.urlopen(f"http://127.0.0.1:{self.port}/status", timeout=1)
                return True
            except OSError:
                time.sleep(0.1)
        return False

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=120) as answer:
                return json.load(answer)["value"]
        except urllib.error.HTTPError as error:
            raise Failure(f"{method} {path}: {error.code} {error.read().decode(errors='replace')[:500]}")

    def open(self):
        options = {"binary": PROGRAM, "args": ["--automation"]}
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}}
        self.session = self.call("POST", "/session", caps)["sessionId"]

    def s(self, path):
        return f"/session/{self.session}{path}"

    def js(self, script, *args):
        return self.call("POST", self.s("/execute/sync"), {"script": script, "args": list(args)})

    def element(self, css):
        found = self.call("POST", self.s("/element"), {"using": "css selector", "value": css})
        return next(iter(found.values()))

    def click_text(self, tag, text, seconds=30):
        """Clicks the element of the tag whose trimmed text is the one given, as a pointer would."""
        xpath = f"//{tag}[normalize-space()={json.dumps(text, ensure_ascii=False)}]"
        self.click({"using": "xpath", "value": xpath}, seconds)

    def click_css(self, css, seconds=30):
        self.click({"using": "css selector", "value": css}, seconds)

    def click(self, locator, seconds):
        end = time.time() + seconds
        while True:
            try:
                found = self.call("POST", self.s("/element"), locator)
                self.call("POST", self.s(f"/element/{next(iter(found.values()))}/click"), {})
                return
            except Failure as error:
                retry = any(w in str(error) for w in ("stale element", "no such element", "not interactable"))
                if not retry or time.time() > end:
                    raise
                time.sleep(0.2)

    def until(self, what, script, seconds=30):
        end = time.time() + seconds
        while time.time() < end:
            value = self.js(script)
            if value:
                return value
            time.sleep(0.2)
        raise Failure(f"{what} never happened")

    def shot(self, name):
        data = base64.b64decode(self.call("GET", self.s("/screenshot")))
        with open(os.path.join(SHOTS, name), "wb") as out:
            out.write(data)

    def element_pixels(self, css):
        """The part of the element inside the window as it is on screen, cut from a picture of
        the whole window (nothing is scrolled or drawn for it): width, height and rows of
        (r, g, b) values."""
        box = self.js("""
          const r = document.querySelector(arguments[0]).getBoundingClientRect();
          return [r.left, r.top, r.right, r.bottom, window.devicePixelRatio || 1];
        """, css)
        left, top, right, bottom, ratio = box
        width, height, rows = decode_png(base64.b64decode(self.call("GET", self.s("/screenshot"))),
                                         max(0, round(bottom * ratio)))
        x0, x1 = max(0, round(left * ratio)), min(width, round(right * ratio))
        y0, y1 = max(0, round(top * ratio)), min(height, round(bottom * ratio))
        kept = [row[x0:x1] for row in rows[y0:y1]]
        return max(0, x1 - x0), len(kept), kept

    def close(self):
        try:
            if self.session:
                self.call("DELETE", self.s(""))
        except Failure:
            pass
        finally:
            self.process.terminate()
            self.process.wait(20)
            self.output.close()


def decode_png(data, row_limit=None):
    """8-bit RGB or RGBA, not interlaced: what the driver's screenshots are. Rows past the
    limit are left out."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("a screenshot is not a PNG")
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        length, tag = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace:
                raise Failure(f"a screenshot PNG of depth {depth}, colour type {kind}, interlace {interlace}")
        elif tag == b"IDAT":
            idat += body
        at += 12 + length
    step = 4 if kind == 6 else 3
    raw, stride, rows, previous = zlib.decompress(idat), width * step, [], bytearray(width * step)
    for y in range(height if row_limit is None else min(height, row_limit)):
        start = y * (stride + 1)
        kind_of_row, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind_of_row == 1:
                line[i] = (line[i] + left) & 255
            elif kind_of_row == 2:
                line[i] = (line[i] + up) & 255
            elif kind_of_row == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 255
            elif kind_of_row == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def share(pixels, test):
    """The share of the element's pixels for which `test(r, g, b)` holds."""
    width, height, rows = pixels
    hits = sum(1 for row in rows for p in row if test(*p))
    return hits / max(1, width * height)


def ink(r, g, b):
    return r < 150 and g < 150 and b < 150


def coloured(r, g, b):
    return max(r, g, b) - min(r, g, b) > 40


def drawn(driver, what, css, test, least, seconds):
    """Waits until that share of the element is drawn on screen."""
    end = time.time() + seconds
    seen = 0.0
    while True:
        try:
            seen = share(driver.element_pixels(css), test)
        except Failure:
            seen = 0.0
        if seen >= least:
            return seen
        if time.time() > end:
            raise Failure(f"{what} is not drawn on screen ({seen:.4f} of it, at least {least} wanted)")
        time.sleep(0.3)


def write_png(path, width, height):
    """A colour gradient: a picture whose every pixel is coloured."""
    rows = b"".join(b"\x00" + b"".join(bytes([x * 255 // width, 60, 80 + y * 170 // height]) for x in range(width))
                    for y in range(height))

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


def dialogs_shown():
    """How many windows besides the main one are on screen as windows of their own (a native
    dialog; menus and tooltips are popups, which do not count). The display has no window
    manager, so they are the root window's own children."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    display = ctypes.c_void_p(x11.XOpenDisplay(None))
    if not display:
        raise Failure("the display cannot be reached")
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    shown = 0
    if x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                      ctypes.byref(children), ctypes.byref(count)):
        for i in range(count.value):
            attributes = XWindowAttributes()
            if not x11.XGetWindowAttributes(display, children[i], ctypes.byref(attributes)):
                continue
            name = ctypes.c_void_p()
            x11.XFetchName(display, children[i], ctypes.byref(name))
            title = ctypes.string_at(name.value) if name.value else b""
            if name.value:
                x11.XFree(name)
            if attributes.map_state == 2 and not attributes.override_redirect and title != b"Marrowleaf":
                shown += 1
        if children:
            x11.XFree(children)
    x11.XCloseDisplay(display)
    return shown


def until_dialogs(what, shown, seconds=30):
    end = time.time() + seconds
    while dialogs_shown() != shown:
        if time.time() > end:
            raise Failure(f"{what} never happened")
        time.sleep(0.1)


def press_escape():
    """Escape through the X test extension, for the native dialog the driver cannot reach."""
    try:
        x11, xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
    except OSError as error:
        raise Failure(f"no key presses without the X test extension (libxtst6): {error}")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XStringToKeysym.restype = ctypes.c_ulong
    display = ctypes.c_void_p(x11.XOpenDisplay(None))
    if not display:
        raise Failure("the display cannot be reached for a key press")
    code = x11.XKeysymToKeycode(display, ctypes.c_ulong(x11.XStringToKeysym(b"Escape")))
    for down in (1, 0):
        xtst.XTestFakeKeyEvent(display, code, down, 0)
        x11.XFlush(display)
        time.sleep(0.05)
    x11.XCloseDisplay(display)


PICTURE = "#stage-panel-manuscript .picture canvas"
PAGE = "#stage-panel-design .page"
OUTLINE = "return document.querySelectorAll('#stage-panel-manuscript ul.tree > li').length"


def drop(driver, path):
    """A file dropped onto the window, as the window reports it to the page."""
    for kind in ("enter", "drop"):
        payload = {"type": kind, "paths": [path], "position": {"x": 600, "y": 300}}
        driver.js("window.__MLF_EMIT__('drag-drop', arguments[0])", payload)


def leave_tour(driver):
    found = driver.js("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Leave the tour')")
    if found:
        driver.click_text("button", "Leave the tour")


def flow(driver):
    driver.open()
    driver.until("the page", "return document.readyState === 'complete'")
    if not driver.js("return document.querySelector('#stage-tab-manuscript') !== null"):
        raise Failure("the program shows the fallback page: build the interface (web/) before the program")

    driver.until("the welcome", "return document.body.innerText.includes('Welcome to Marrowleaf')")
    driver.shot("01-welcome.png")
    # A native open dialog, closed again: the welcome stays.
    driver.click_text("button", "Import manuscript…")
    until_dialogs("the open dialog", 1)
    press_escape()
    until_dialogs("the open dialog closed", 0)
    driver.until("the welcome after the dialog", "return document.body.innerText.includes('Welcome to Marrowleaf')", 5)

    driver.click_text("button", "Open the sample book")
    driver.until("the sample's outline", OUTLINE + " > 3")
    leave_tour(driver)
    driver.shot("02-manuscript.png")

    picture = os.path.join(WORK, "harbour.png")
    write_png(picture, 480, 320)
    drop(driver, picture)
    driver.until("the picture in the text", f"const c = document.querySelector('{PICTURE}'); return c && c.width > 10")
    drawn(driver, "the picture in the text", PICTURE, coloured, 0.5, 15)
    driver.shot("03-picture.png")

    driver.click_css("#stage-tab-design")
    leave_tour(driver)
    driver.until("a page of the preview", f"const c = document.querySelector('{PAGE} canvas'); return c && c.width > 10", 90)
    first = drawn(driver, "the first page", PAGE, ink, 0.0005, 30)
    driver.shot("04-design.png")

    # There and back: nothing is set again, so what shows is what the stage kept.
    driver.click_css("#stage-tab-manuscript")
    drawn(driver, "the picture after a visit to the design stage", PICTURE, coloured, 0.5, 5)
    driver.shot("05-manuscript-again.png")
    driver.click_css("#stage-tab-design")
    again = drawn(driver, "the first page after a visit to the manuscript stage", PAGE, ink, 0.0005, 5)
    driver.shot("06-design-again.png")
    print(f"page ink {first:.4f}, after the round trip {again:.4f}")

    driver.click_css("#stage-tab-export")
    verdict = driver.until("the check's findings", """
      const text = document.querySelector('#stage-panel-export .verdict-text')?.innerText ?? '';
      const rows = document.querySelectorAll('#stage-panel-export .group li').length;
      return text !== '' && (rows > 0 || text.includes('Ready to print')) ? [text, rows] : null;
    """, 120)
    print(f"export verdict: {verdict[0].strip()!r}, {verdict[1]} findings")
    driver.shot("07-export.png")

    # A native save dialog, closed again: nothing is exported and nothing is logged as an error.
    driver.click_text("button", "Export PDF…")
    until_dialogs("the save dialog", 1)
    press_escape()
    until_dialogs("the save dialog closed", 0)
    # Nothing shows that a row will never come: the page gets a moment to add one in error.
    time.sleep(1)
    rows = driver.js("return document.querySelectorAll('#stage-panel-export li.row').length")
    if rows:
        raise Failure(f"a cancelled export left {rows} row(s)")
    driver.shot("08-export-after-dialog.png")

    with open(LOG) as log:
        errors = [line.rstrip() for line in log if " ERROR " in line]
    if errors:
        raise Failure("the log holds errors:\n  " + "\n  ".join(errors))


RECOVERY = os.path.join(os.environ["XDG_DATA_HOME"], "app.marrowleaf.desktop", "Recovery")
PAGE_COUNT = "return Number((document.querySelector('#stage-panel-design .of')?.textContent ?? '').replace(/\\D+/g, '') || 0)"


def recovery_files():
    """The Recovery copies of books never saved (not their temporary files)."""
    return sorted(n for n in os.listdir(RECOVERY) if n.endswith(".marrowleaf")) if os.path.isdir(RECOVERY) else []


def replace_without_saving(driver, path, sections, changed=True):
    """Drops a manuscript over the open book and answers "Don't save"; the autosave copy of a
    changed book goes with its changes."""
    copies = recovery_files()
    end = time.time() + 15
    while changed and not copies and time.time() < end:
        time.sleep(0.2)
        copies = recovery_files()
    if changed and not copies:
        raise Failure("the changed book has no autosave copy")
    drop(driver, path)
    driver.until("the unsaved-changes question", "return document.querySelector('[role=alertdialog]') !== null")
    driver.click_text("button", "Don’t save")
    driver.until("the new book's outline", OUTLINE + f" === {sections}", 60)
    left = [name for name in copies if name in recovery_files()]
    if left:
        raise Failure(f"the discarded book's autosave copy stays: {left}")


def go_to_page(driver, number):
    driver.js("""
      const input = document.querySelector('#stage-panel-design .pageno input');
      input.value = String(arguments[0]);
      input.dispatchEvent(new Event('change', { bubbles: true }));
    """, number)


def author_flow(driver):
    """A long book replaces the sample, a short one the long and another short one that: each
    "Don't save" takes the autosave copy with it; a far page not set yet says so; each new book's
    first pages are its own."""
    chapters = lambda count, words: "".join(f"# Chapter {i + 1}\n\n{words} {i + 1}.\n\n" for i in range(count))
    long_book, short_book = os.path.join(WORK, "long.md"), os.path.join(WORK, "short.md")
    with open(long_book, "w") as out:
        out.write(chapters(41, "The words of chapter"))
    with open(short_book, "w") as out:
        out.write(chapters(3, "A short book, part"))

    driver.click_css("#stage-tab-manuscript")
    replace_without_saving(driver, long_book, 41)
    driver.click_css("#stage-tab-design")
    leave_tour(driver)
    long_count = driver.until("the long book set", PAGE_COUNT + " >= 80 ? " + PAGE_COUNT.removeprefix("return ") + " : 0", 120)

    # A page never shown before: it is drawn as not set when it appears, before any picture of
    # it can have come. Read as the leaf takes the page (a mutation is seen before the next task,
    # and a picture comes in a task of its own): a frame later a loaded machine may have the
    # picture already.
    unset = driver.call("POST", driver.s("/execute/async"), {"args": [long_count], "script": """
      const done = arguments[arguments.length - 1];
      const want = String(arguments[0] - 1);
      const leaves = document.querySelector('#stage-panel-design .leaves');
      const observer = new MutationObserver(() => {
        const leaf = leaves.querySelector(`[data-page="${want}"]`);
        if (!leaf) return;
        observer.disconnect();
        done([leaf.dataset.page, leaf.dataset.set, leaf.textContent.trim(), getComputedStyle(leaf).backgroundColor]);
      });
      observer.observe(leaves, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-page'] });
      const input = document.querySelector('#stage-panel-design .pageno input');
      input.value = String(arguments[0]);
      input.dispatchEvent(new Event('change', { bubbles: true }));
    """})
    if unset is None or unset[:3] != [str(long_count - 1), "false", "Not set yet"] or unset[3] == "rgb(255, 255, 255)":
        raise Failure(f"a page not set yet is drawn as {unset}")
    driver.until("the far page set", "return document.querySelector('#stage-panel-design .leaves [data-set=\"false\"]') === null", 60)
    driver.shot("09-far-page.png")

    # On the first pages of chapter 1, which the long book's numbers would lend a window.
    go_to_page(driver, 6)
    driver.until("a page of chapter 1 set", "return document.querySelector('#stage-panel-design .leaves [data-page=\"5\"][data-set=\"true\"]') !== null", 60)
    driver.js("""
      const seen = (window.__counts = []);
      new MutationObserver(() => seen.push(document.querySelector('#stage-panel-design .of')?.textContent ?? ''))
        .observe(document.body, { subtree: true, childList: true, characterData: true });
    """)
    driver.click_css("#stage-tab-manuscript")
    replace_without_saving(driver, short_book, 3, changed=False)  # imported, never changed: no copy yet
    driver.js("window.__counts.length = 0")
    driver.click_css("#stage-tab-design")
    short_count = driver.until("the short book set", f"const n = {PAGE_COUNT.removeprefix('return ')}; return n > 0 && n < 20 ? n : 0", 60)
    driver.until("the short book's first page set", "return document.querySelector('#stage-panel-design .leaves [data-page=\"0\"][data-set=\"true\"]') !== null", 60)
    driver.shot("10-new-book.png")
    seen = driver.js("return window.__counts")
    if any(str(long_count) in text for text in seen):
        raise Failure(f"the short book's preview showed the long book's count {long_count}: {seen}")
    print(f"long book {long_count} pages, then the short one {short_count}")

    # The short book's page 1 is on the leaf that the next book's page 1 takes: from the moment
    # the page holds the next book, no leaf shows a picture before that book's first page comes.
    other_book = os.path.join(WORK, "other.md")
    with open(other_book, "w") as out:
        out.write(chapters(2, "Another short book, part"))
    driver.click_css("#stage-tab-manuscript")
    replace_without_saving(driver, other_book, 2, changed=False)
    with open(LEAF_WATCH) as script:
        driver.js(script.read())
    driver.call("POST", driver.s("/execute/async"), {"args": [], "script": """
      window.__leafWatch.ready.then(() => arguments[arguments.length - 1](true));
    """})
    driver.click_css("#stage-tab-design")
    driver.until("a page event of the next book's page 1",
                 "return window.__leafWatch.heard().some((p) => p.index === 0)", 60)
    driver.until("the next book's first page set",
                 "return document.querySelector('#stage-panel-design .leaves [data-page=\"0\"][data-set=\"true\"]') !== null", 60)
    watched = driver.js("return window.__leafWatch.read()")
    doc = driver.call("POST", driver.s("/execute/async"), {"args": [], "script": """
      const done = arguments[arguments.length - 1];
      window.__MARROWLEAF_HOST__.invoke('preview_summary', {}).then((s) => done(s && s.doc), () => done(null));
    """})
    first = next((p for p in watched["pages"] if p["doc"] == doc), None)
    if first is None:
        raise Failure(f"no page event of the next book ({doc}): {watched['pages']}")
    shown = watched["shown"]
    if shown is None or shown["at"] < first["at"]:
        raise Failure(f"a leaf showed a picture before the next book's first page: {shown}, {first}")
    driver.shot("11-next-book.png")


def main():
    driver = Driver()
    if not driver.started():
        driver.close()
        print("skipped: WebKitWebDriver does not start")
        return 77
    try:
        flow(driver)
        author_flow(driver)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        try:
            driver.shot("failed.png")
        except Failure:
            pass
        for name in (LOG, os.path.join(WORK, "driver.log")):
            if os.path.exists(name):
                print(f"--- {name}:", file=sys.stderr)
                with open(name, errors="replace") as f:
                    sys.stderr.write("".join(f.readlines()[-30:]))
        return 1
    finally:
        driver.close()
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
