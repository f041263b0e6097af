#!/usr/bin/env bash
# Seeds of the tar fuzz target: a program folder as tar, as gzip'd tar, and one with links.
set -euo pipefail
out="$1"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/pkg/bin" "$tmp/pkg/share"
echo program > "$tmp/pkg/bin/marrowleaf-desktop"
echo data > "$tmp/pkg/share/d.txt"
tar -C "$tmp/pkg" -cf "$out/plain.tar" .
tar -C "$tmp/pkg" -czf "$out/gzip.tar.gz" .
ln -s ../bin "$tmp/pkg/share/up"
ln "$tmp/pkg/share/d.txt" "$tmp/pkg/share/hard.txt"
tar -C "$tmp/pkg" -cf "$out/links.tar" .
