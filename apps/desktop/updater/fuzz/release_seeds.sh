#!/usr/bin/env bash
# Seeds of the release fuzz target: release information, a signature file and a key setting.
set -euo pipefail
out="$1"
mkdir -p "$out"
printf '%s' '{"version":"1.4.0","notes":"Fixes","pub_date":"2026-03-01T01:30:00+03:00","platforms":{"linux-x86_64-tar":{"url":"https://u.example.org/p.tar","signature":"s"}}}' > "$out/release.json"
printf '%s' '{"version":"v2.0.0","platforms":{"linux-x86_64":{"url":"https://u.example.org/p.tar","signature":"s"}}}' > "$out/fallback.json"
printf '%s' '2024-02-29T23:59:60.5-12:30' > "$out/time.txt"
if command -v minisign >/dev/null; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  minisign -G -f -W -p "$tmp/k.pub" -s "$tmp/k.sec" </dev/null >/dev/null
  echo data > "$tmp/f"
  minisign -S -s "$tmp/k.sec" -m "$tmp/f" -t "version:1.4.0" </dev/null >/dev/null
  cp "$tmp/f.minisig" "$out/signature.txt"
  base64 -w0 "$tmp/k.pub" > "$out/key.txt"
fi
