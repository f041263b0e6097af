// Fuzz target of the Word story reader: the input is the main document part of a fixed package
// (styles, numbering, footnotes and a picture beside it); the import either fails with the
// reader's errors or gives an outcome whose warnings point into the book and whose JSON writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/zip.h"
#include "import/docx.h"
#include "import/outcome_json.h"

using namespace marrowleaf;

namespace {

// Wraps the fuzz input as the main part of an otherwise constant Word package, imports it and
// aborts when a promise about the result is broken, which the fuzzer records as a crash. The fixed
// parts give the input real styles, a numbering, a footnote and a picture to refer to, so
// mutations reach the code behind those references.
void check(bool condition) {
  if (!condition) std::abort();
}

std::string package(std::string_view document) {
  base::zip::StringOutput out;
  base::zip::Writer w(out);
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  auto add = [&](const std::string& name, std::string_view data) { (void)w.add(name, data, base::zip::Method::Stored); };
  add("word/document.xml", document);
  // The input reaches the picture and the link only by naming the ids "img" and "web"; the link is
  // external and has no part in the package.
  add("word/_rels/document.xml.rels",
      "<Relationships><Relationship Id=\"s\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"n\" Type=\"" + rel + "numbering\" Target=\"numbering.xml\"/>"
      "<Relationship Id=\"f\" Type=\"" + rel + "footnotes\" Target=\"footnotes.xml\"/>"
      "<Relationship Id=\"img\" Type=\"" + rel + "image\" Target=\"media/a.png\"/>"
      "<Relationship Id=\"web\" Type=\"" + rel + "hyperlink\" Target=\"http://x/\" TargetMode=\"External\"/>"
      "</Relationships>");
  add("word/styles.xml",
      "<w:styles><w:style w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"heading 1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"Title\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Q\"><w:name w:val=\"Quote\"/></w:style></w:styles>");
  add("word/numbering.xml",
      "<w:numbering><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
      "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
  add("word/footnotes.xml", "<w:footnotes><w:footnote w:id=\"1\"><w:p><w:r><w:t>note</w:t></w:r></w:p></w:footnote>"
                            "</w:footnotes>");
  // The explicit length 33 keeps the embedded NULs: 8 signature bytes and a 25-byte IHDR chunk
  // giving 2 by 3 pixels, with no image data after it.
  add("word/media/a.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0\0\0\0\0", 33));
  (void)w.finish();
  // The bytes are taken after finish(), because a zip archive needs its central directory at the
  // end.
  return out.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = package(std::string_view(reinterpret_cast<const char*>(data), size));
  auto outcome = import::import_docx(bytes);
  if (!outcome) {
    // The package around the input is constant, so NotDocx would be a failure here; Empty is the
    // one error allowed.
    check(outcome.error().kind == import::ImportError::Kind::Empty);
    return 0;
  }
  for (const import::ImportWarning& w : outcome->warnings) {
    if (w.section) check(*w.section < outcome->book.sections.size());
  }
  // Only one picture part exists, so repeated references to it must share one record.
  check(outcome->pictures.size() <= 1);
  check(import::outcome_to_json(outcome.value()).ok());
  return 0;
}
