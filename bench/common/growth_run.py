"""Runs `mlf-dev make-book` on one manuscript in a process of its own under an address-space cap,
so that its time and peak memory stand alone; the growth scripts print a table of such runs."""
import os
import resource
import subprocess
import sys
import time


def make(tool, path, out, cap):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
    start = time.monotonic()
    proc = subprocess.Popen([tool, "make-book", path, "--out", out], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, preexec_fn=limit)
    output, _ = proc.communicate()
    seconds = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    return seconds, peak, proc.returncode, output.decode(errors="replace")


def option(args, name, default):
    """Takes `name VALUE` out of args; the default without it."""
    if name in args:
        i = args.index(name)
        value = args[i + 1]
        del args[i:i + 2]
        return value
    return default


def sizes(args, name, default):
    return [int(n) for n in option(args, name, ",".join(map(str, default))).split(",") if n]


def run_one(script, tool, path, out, cap):
    """One book in a child of its own: (seconds, peak MB, exit status, pages or "?")."""
    runner = [sys.executable, script, "--one", tool, path, out, str(cap)]
    words = subprocess.run(runner, capture_output=True, text=True).stdout.split()
    return float(words[0]), float(words[1]), int(words[2]), words[3]


def child_main(argv):
    """The child's side of run_one; true when argv asked for it."""
    if len(argv) != 6 or argv[1] != "--one":
        return False
    tool, path, out, cap = argv[2], argv[3], argv[4], int(argv[5])
    seconds, peak, status, output = make(tool, path, out, cap)
    pages = next((line.split()[0] for line in output.splitlines() if " pages, " in line), "?")
    print(seconds, peak, status, pages)
    return True


def table(script, tool, work, cap, kinds, write):
    """kinds: (kind, sizes) pairs; write(path, kind, n) makes the manuscript of one book. Each row
    gives the ratio of time and memory to the row before it of the same kind."""
    print("| book | pages | seconds | peak MB | × time | × memory |")
    print("|---|---|---|---|---|---|")
    for kind, counts in kinds:
        last = None
        for n in counts:
            name = "%d-%s" % (n, kind)
            path = os.path.join(work, name + ".md")
            write(path, kind, n)
            seconds, peak, status, pages = run_one(script, tool, path, os.path.join(work, name), cap)
            ratio = ("%.2f" % (seconds / last[0]), "%.2f" % (peak / last[1])) if last else ("", "")
            shown = pages if status == 0 else "failed (%d)" % status
            print("| %s | %s | %.2f | %.0f | %s | %s |" % (name, shown, seconds, peak, *ratio),
                  flush=True)
            last = (seconds, peak)
