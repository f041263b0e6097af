#!/usr/bin/env bash
# Seed inputs of the PDF font scan fuzz target, written into the corpus folder given as $1.
set -euo pipefail
out="$1"
n=0
seed() { n=$((n + 1)); printf '%b' "$1" > "$out/seed-$n.pdf"; }
seed '%PDF-1.7\n1 0 obj\n<</Type/FontDescriptor/FontName/ABCDEF+Literata/FontFile2 5 0 R>>\nendobj\n'
seed '1 0 obj\n<< /Type /FontDescriptor /FontName /ABCDEF+Serif >>\nendobj\n2 0 obj\n<</Type/Font/Subtype/TrueType/BaseFont/Arial>>\nendobj\n'
seed '1 0 obj\n<</Length 9>>\nstream\n 2 0 obj /Type/Font\nendstream\nendobj\n'
seed '1 0 obj <</Type/Font/Subtype/Type0/BaseFont/X/FontDescriptor 2 0 R>> endobj 3 0 obj <</Type/Font/Subtype/Type3>>'
seed ' obj /Type/FontDescriptor /FontName /\xff\xfe'
