"""Tables of command steps run through `mlf-dev calls`: each row is a command, its arguments and
what its answer line must be. Every line must parse as JSON."""
import json
import os
import subprocess
import sys


class Failed(Exception):
    pass


def answer(expected=None, test=None):
    """A success; equal to `expected` when given, `test(value)` true when given."""
    def check(line):
        if "answer" not in line:
            return "expected an answer"
        if expected is not None and line["answer"] != expected:
            return f"expected answer {expected!r}"
        if test is not None and not test(line["answer"]):
            return "the answer fails its test"
        return None
    return check


def null():
    return lambda line: None if line == {"answer": None} else "expected null"


def error(code, message=None, **members):
    """The error object with `code`; its message starting with `message` when given."""
    def check(line):
        e = line.get("error")
        if not isinstance(e, dict) or e.get("code") != code:
            return f"expected error {code}"
        if message is not None and not e["message"].startswith(message):
            return f"expected a message starting {message!r}"
        for k, v in members.items():
            if e.get(k) != v:
                return f"expected {k}={v!r}"
        return None
    return check


def shell(text):
    """The shell's text, a JSON string: equal, or containing `text` after a leading '~'."""
    def check(line):
        e = line.get("error")
        if not isinstance(e, str):
            return "expected the shell's text"
        if text.startswith("~"):
            return None if text[1:] in e else f"expected text containing {text[1:]!r}"
        return None if e == text else f"expected {text!r}"
    return check


def nbytes(n):
    return lambda line: None if line == {"bytes": n} else f"expected {n} bytes"


def run(tool, rows, state=None):
    """Runs the rows as one script; returns the parsed lines. Rows: (command, args, check[, out])."""
    script = []
    for row in rows:
        step = {"command": row[0], "args": row[1]}
        if len(row) > 3:
            step["out"] = row[3]
        script.append(step)
    path = os.path.join(os.environ.get("TMPDIR_CALLS", "/tmp"), f"calls-{os.getpid()}.json")
    with open(path, "w") as f:
        json.dump(script, f)
    cmd = [tool, "calls", path] + (["--state", state] if state else [])
    done = subprocess.run(cmd, capture_output=True, text=True)
    os.unlink(path)
    if done.returncode != 0:
        raise Failed(f"calls exited {done.returncode}: {done.stderr}")
    lines = [json.loads(l) for l in done.stdout.splitlines()]
    if len(lines) != len(rows):
        raise Failed(f"{len(lines)} lines for {len(rows)} steps")
    bad = []
    for i, (row, line) in enumerate(zip(rows, lines)):
        why = row[2](line) if row[2] is not None else None
        if why:
            bad.append(f"step {i} {row[0]} {json.dumps(row[1])}: {why}; got {json.dumps(line)[:400]}")
    if bad:
        raise Failed("\n".join(bad))
    return lines


def main(body):
    """Runs body(tool, dir) and turns a failure into exit status 1."""
    import tempfile
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as d:
        os.environ["TMPDIR_CALLS"] = d
        try:
            body(tool, d)
        except (Failed, AssertionError) as e:
            print("FAIL:", e, file=sys.stderr)
            sys.exit(1)
    print("ok")
