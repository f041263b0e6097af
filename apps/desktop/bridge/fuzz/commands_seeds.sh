#!/usr/bin/env bash
# Seeds: the argument objects of the tool's command rows, and a few command sequences.
set -euo pipefail
"$(dirname "$0")/args_seeds.sh" "$1"
cat > "$1/sequence1" <<'JSON'
[[14, {"ops": [{"type": "set-section-title", "section": 0, "title": "X"}]}], [15, {}], [16, {}],
 [29, {"at": [0, 1], "path": "p"}], [27, {"path": "pp"}], [4, {"path": "/abcd"}], [13, {}]]
JSON
cat > "$1/sequence2" <<'JSON'
[[22, {"change": {"params": {"opener-images": []}}}], [32, {"param": "opener-images", "path": "p", "name": null}],
 [33, {"param": "opener-images", "from": "a", "to": "b"}], [5, {}], [1, {}], [20, {"index": 0}]]
JSON
