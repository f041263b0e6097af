#!/usr/bin/env bash
# Seed inputs of the story reader's fuzz target: main document parts, written into the corpus
# folder given as $1.
set -euo pipefail
out="$1"
w='xmlns:w="w" xmlns:r="r"'
p() { printf '<w:p><w:pPr>%s</w:pPr><w:r><w:t>%s</w:t></w:r></w:p>' "$1" "$2"; }
{
  printf '<w:document %s><w:body>' "$w"
  p '<w:pStyle w:val="T"/>' 'The Title'
  p '<w:pStyle w:val="H1"/>' 'Chapter 1'
  printf '<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>It began</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r>'
  printf '<w:hyperlink r:id="web"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>'
  printf '<w:p/><w:p/>'
  p '<w:numPr><w:numId w:val="1"/></w:numPr>' 'item'
  p '<w:pStyle w:val="Q"/>' 'quoted'
  printf '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>'
  printf '<w:p><w:r><w:drawing><wp:anchor><wp:wrapSquare/><wp:extent cx="100" cy="100"/><a:blip r:embed="img"/></wp:anchor></w:drawing></w:r></w:p>'
  printf '<w:p><w:r><w:fldChar w:fldCharType="begin"/><w:instrText>TOC</w:instrText><w:fldChar w:fldCharType="separate"/><w:t>toc</w:t></w:r></w:p>'
  printf '<w:sectPr><w:pgSz w:w="12240" w:h="15840"/></w:sectPr></w:body></w:document>'
} > "$out/document.xml"
printf '<w:document><w:body><w:p><w:r><w:t>* * *</w:t><w:br/><w:br w:type="page"/></w:r></w:p><w:del><w:p/></w:del></w:body>' > "$out/broken.xml"
