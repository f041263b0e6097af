#!/usr/bin/env bash
# Seed inputs of the generation's fuzz target: the books of the generation tests, copied into
# the corpus folder given as $1.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cp "$here"/../tests/fixtures/generate/*.book.json "$1"/
