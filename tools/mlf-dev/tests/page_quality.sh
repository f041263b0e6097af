#!/usr/bin/env bash
# mlf-dev page-quality: exact figures on small laid-out fixtures the check writes itself, and the
# themes' paragraphs on generated chapters (no paragraph ends in a single hyphenated syllable).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/page_quality.py" "$1" "$work"
