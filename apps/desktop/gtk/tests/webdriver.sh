#!/usr/bin/env bash
# The real window with the built interface, driven through WebKitWebDriver under a virtual
# display and a session bus of its own: the flow of webdriver.py, its screenshots kept in the
# folder given (build/webdriver). Exit 77 (skipped) when the display, the bus or the driver
# cannot be started.
set -euo pipefail
program="$1"
shots="$2"
here="$(cd "$(dirname "$0")" && pwd)"

if [ -z "${MLF_WEBDRIVER_INNER:-}" ]; then
  for tool in xvfb-run Xvfb dbus-run-session xauth python3 WebKitWebDriver; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  xvfb-run -a true 2>/dev/null || { echo "skipped: the virtual display does not start"; exit 77; }
  dbus-run-session -- true 2>/dev/null || { echo "skipped: no session bus can be started"; exit 77; }
  exec xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- env MLF_WEBDRIVER_INNER=1 bash "$0" "$@"
fi

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$shots"
rm -f "$shots"/*.png
# The program's data folder is this run's own; the driver starts the program with its own
# environment.
export XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache"
python3 "$here/webdriver.py" "$program" "$shots" "$dir"
