#!/usr/bin/env bash
# Books typeset in every theme for every print target pass the print checks of their PDFs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec python3 "$here/typeset.py" "$1" "$here/../../../libs/import/tests/fixtures"
