#!/usr/bin/env bash
# Seed inputs of the XML tokenizer's fuzz target, written into the corpus folder given as $1.
set -euo pipefail
out="$1"
printf '<?xml version="1.0"?><a x="1" y=\x27&amp;\x27>t&lt;<b/><![CDATA[c]]><!-- d --><?pi e?></a>' > "$out/basic.xml"
printf '<!DOCTYPE a [<!ENTITY e "x>">]><a>&e;&#x41;&#65;& lone</a>' > "$out/doctype.xml"
printf '<w:p><w:r><w:t xml:space="preserve"> a\r\nb </w:t></w:r></w:p' > "$out/open.xml"
printf '<a><b></a>' > "$out/mismatch.xml"
