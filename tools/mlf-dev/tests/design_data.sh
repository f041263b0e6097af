#!/usr/bin/env bash
# The design data commands: the built-in themes and page types, manifest and library checks.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
data="$(dirname "$0")/../../../libs/typeset/data"

themes="$("$tool" themes)"
grep -q '"id": "modern"' <<<"$themes"
[ "$(grep -c '"definitions": 66' <<<"$themes")" = 4 ]
grep -q '"127.0x203.2mm"' <<<"$themes"
"$tool" page-types | grep -q '"id": "letter"'

[ "$("$tool" check-manifest "$data/themes/literary/theme.toml")" = ok ]
sed 's/^inside = 20$/inside = "20"/' "$data/themes/classic/theme.toml" >"$dir/bad.toml"
set +e
out="$("$tool" check-manifest "$dir/bad.toml" 2>&1)"; status=$?
set -e
[ "$status" = 1 ] && [ "$out" = '[page]: `inside` must be a number' ]

[ "$("$tool" check-library "$data/params.toml")" = ok ]
grep -v '^name = "paragraph-indent"$' "$data/params.toml" >"$dir/params.toml"
set +e
out="$("$tool" check-library "$dir/params.toml" 2>&1)"; status=$?
set -e
[ "$status" = 1 ] && [[ "$out" == "themes/lib/theme.toml: params.toml: missing field \`name\`"* ]]
echo ok
