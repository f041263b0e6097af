#!/usr/bin/env bash
# The Typst style layer through `mlf-dev compile --theme --query --texts`: the fixtures of
# libs/typeset/tests/fixtures/style compile in every theme without warnings, their labels and
# text runs show the edge cases, a bled book's PDF has the trim box on the outer side, and small
# renders of each theme match the stored ones (MLF_UPDATE_RENDERS=1 rewrites them on purpose).
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fixtures="$here/../../../libs/typeset/tests/fixtures/style"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" book-new --title T >"$work/new.json"
"$tool" resolve "$work/new.json" >"$work/resolved.json"
python3 "$here/style_layer.py" "$tool" "$fixtures" "$work"
