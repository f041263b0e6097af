#!/usr/bin/env bash
# mlf-dev engine-version prints the bound Typst engine's version, and refuses arguments.
set -euo pipefail
tool="$1"
out="$("$tool" engine-version)"
[[ "$out" =~ ^0\.15\.[0-9]+$ ]] || { echo "unexpected version: $out" >&2; exit 1; }
status=0
"$tool" engine-version extra 2>/dev/null || status=$?
[ "$status" -eq 2 ] || { echo "expected usage status 2, got $status" >&2; exit 1; }
