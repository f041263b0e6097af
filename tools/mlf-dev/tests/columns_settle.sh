#!/usr/bin/env bash
# Columns runs settle: runs under sub-headings that open low on a page, and whole chapters in
# columns in English and German on two trims, typeset in every theme without the engine's "did not
# converge", each run's last column within a line of its first (columns_settle.py).
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/columns_settle.py" "$tool" "$work"
