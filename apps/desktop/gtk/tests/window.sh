#!/usr/bin/env bash
# The window under a virtual display and a session bus of its own: the page it shows is the
# built interface (not the fallback page), the page's command channel answers project_status
# with null, showing a missing file in the file manager fails as not found, an inline script
# whose text no longer matches its hash is refused, a second start hands its project file over
# and raises the window, both a stop signal and the page's app_quit end with the log's "exit"
# line, and a close request reaches a page whose process ended or that stopped answering no
# longer.
# Exit 77 (skipped) when no display server or session bus can be started.
set -euo pipefail
program="$1"

if [ -z "${MLF_WINDOW_INNER:-}" ]; then
  for tool in xvfb-run Xvfb dbus-run-session xauth; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  xvfb-run -a true 2>/dev/null || { echo "skipped: the virtual display does not start"; exit 77; }
  dbus-run-session -- true 2>/dev/null || { echo "skipped: no session bus can be started"; exit 77; }
  exec xvfb-run -a dbus-run-session -- env MLF_WINDOW_INNER=1 bash "$0" "$@"
fi

dir="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- log:" >&2; cat "$dir"/data*/app.marrowleaf.desktop/Logs/marrowleaf.log >&2 2>/dev/null || true
  echo "--- report:" >&2; cat "$dir"/report* >&2 2>/dev/null || true
  echo "--- output:" >&2; tail -20 "$dir"/out* >&2 2>/dev/null || true
  exit 1
}
wait_for() {  # FILE PATTERN SECONDS
  for _ in $(seq $(($3 * 10))); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

: > "$dir/first.marrowleaf"
: > "$dir/second.marrowleaf"
cd "$dir"

# First run: the page's answers, a second start, then a stop signal.
log="$dir/data1/app.marrowleaf.desktop/Logs/marrowleaf.log"
XDG_DATA_HOME="$dir/data1" MLF_SHELL_TEST_REPORT="$dir/report1" "$program" first.marrowleaf > "$dir/out1" 2>&1 &
pid=$!
wait_for "$dir/report1" '^{' 60 || fail "the page gave no answer"
grep -q '"interface":"fallback"' "$dir/report1" \
  && fail "the window shows the fallback page: build the interface (npm run build in web/) before the program"
grep -q '"interface":"web"' "$dir/report1" || fail "the window shows no interface"
grep -q '"project_status":null' "$dir/report1" || fail "project_status is not null"
grep -q '"inline_ran":true' "$dir/report1" || fail "the page's inline script did not run"
grep -q '"refused":"`window_close` is not allowed"' "$dir/report1" || fail "a command outside the table ran"
grep -q '"host":"object"' "$dir/report1" || fail "no host object for the interface"
grep -q '"reveal_missing":"not-found"' "$dir/report1" || fail "a missing file was shown in the file manager, or not said to be missing"
grep -q 'INFO started marrowleaf 0.2.0 on linux x86_64$' "$log" || fail "start line"

XDG_DATA_HOME="$dir/data1" "$program" second.marrowleaf --help > "$dir/out-second" 2>&1 \
  || fail "the second start failed"
wait_for "$log" 'INFO the OS asked to open 1 file(s)$' 10 || fail "the second start was not taken over"
sleep 0.5
grep -q 'bring forward\|brought forward' "$log" && fail "the window was not raised"
XDG_DATA_HOME="$dir/data1" "$program" --help notes.txt > /dev/null 2>&1 || fail "the empty second start failed"
sleep 0.5
[ "$(grep -c 'the OS asked to open' "$log")" = 1 ] || fail "a second start without project files was logged"

kill -TERM "$pid"
wait "$pid" || fail "exit status after SIGTERM"
pid=""
tail -1 "$log" | grep -q ' INFO exit$' || fail "no exit line after SIGTERM"

# Second run: an altered inline script is refused; the page's own quit ends the program.
log="$dir/data2/app.marrowleaf.desktop/Logs/marrowleaf.log"
XDG_DATA_HOME="$dir/data2" MLF_SHELL_TEST_REPORT="$dir/report2" MLF_SHELL_TEST_ALTER=1 MLF_SHELL_TEST_QUIT=1 \
  timeout 60 "$program" > "$dir/out2" 2>&1 || fail "the second run did not end by itself"
grep -q '"inline_ran":false' "$dir/report2" || fail "an altered inline script ran"
grep -q '"project_status":null' "$dir/report2" || fail "project_status in the second run"
tail -1 "$log" | grep -q ' INFO exit$' || fail "no exit line after app_quit"

# A page whose process is gone, or that stops answering, no longer holds the window.
for mode in crashed hung; do
  log="$dir/data-$mode/app.marrowleaf.desktop/Logs/marrowleaf.log"
  XDG_DATA_HOME="$dir/data-$mode" MLF_SHELL_TEST_REPORT="$dir/report-$mode" MLF_SHELL_TEST_CLOSE="$mode" \
    timeout 60 "$program" > "$dir/out-$mode" 2>&1 || fail "the $mode page kept the window"
  case "$mode" in
    crashed) grep -q ' WARN web process ended: terminated$' "$log" || fail "no line for the ended web process" ;;
    hung) grep -q ' WARN close request not answered; closing the window$' "$log" || fail "no line for the silent page" ;;
  esac
  tail -1 "$log" | grep -q ' INFO exit$' || fail "no exit line after the $mode page"
done
echo ok
