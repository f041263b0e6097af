#!/usr/bin/env bash
# Columns runs under sub-headings settle: a chapter with an epigraph whose run opens low on a
# page typesets in every theme without the engine's "did not converge", and each run's last
# column ends at most two lines above its first (columns_settle.py).
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/columns_settle.py" "$tool" "$work"
