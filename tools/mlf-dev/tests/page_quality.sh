#!/usr/bin/env bash
# mlf-dev page-quality: exact figures on small laid-out fixtures the check writes itself (the page
# check's overprints, text past the block and the trim, short words hyphenated at a page end among
# them), and the themes' paragraphs on generated chapters (no paragraph ends in a single hyphenated
# syllable, nothing drawn over or past anything).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/page_quality.py" "$1" "$work"
