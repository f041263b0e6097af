#!/usr/bin/env bash
# Seeds: the argument objects of the command rows that the tool's checks hold.
set -euo pipefail
rows="$(dirname "$0")/../../../../tools/mlf-dev/tests/bridge_call.tsv"
grep -v '^#' "$rows" | cut -f2 | awk -v dir="$1" '{ print > (dir "/row" NR) }'
