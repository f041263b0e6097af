// A Word package around a document body, for the benchmarks that make manuscripts: content
// types, the package relationships, the document part and a styles part with "Heading1", and
// a footnotes part when one is given.
#pragma once

#include <cstdlib>
#include <string>

#include "base/zip.h"

namespace marrowleaf::bench {

// Zips the parts of a Word file in memory and returns the archive's bytes. The body and footnotes
// are pasted in as they stand, so they must be well-formed WordprocessingML with their text
// already escaped. An empty footnotes string leaves out the footnotes part and the document's
// relationships part. A zip error aborts the program.
inline std::string docx_package(const std::string& body, const std::string& footnotes = "") {
  namespace zip = marrowleaf::base::zip;
  // The document, footnotes and styles roots all declare the w prefix, so the pasted XML can use
  // it without declaring it again.
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  zip::StringOutput out;
  zip::Writer writer(out);
  auto add = [&](std::string_view name, const std::string& data) {
    if (!writer.add(name, data, zip::Method::Deflate)) std::abort();
  };
  add("[Content_Types].xml",
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  // This target is relative to the package root, whereas those in word/_rels are relative to
  // word/, so "footnotes.xml" there means word/footnotes.xml.
  add("_rels/.rels",
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  add("word/document.xml", "<?xml version=\"1.0\"?><w:document " + w + "><w:body>" + body + "</w:body></w:document>");
  if (!footnotes.empty()) {
    add("word/_rels/document.xml.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"s1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/><Relationship Id=\"f1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/footnotes\" Target=\"footnotes.xml\"/></Relationships>");
    add("word/footnotes.xml", "<?xml version=\"1.0\"?><w:footnotes " + w + ">" + footnotes + "</w:footnotes>");
  }
  add("word/styles.xml", "<?xml version=\"1.0\"?><w:styles " + w +
                             "><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                             "</w:style></w:styles>");
  // Finishing writes the zip's central directory, which readers need to find the entries, so it
  // must come before the bytes are taken.
  if (!writer.finish()) std::abort();
  // A member of a local is not moved by a plain return; without the move the whole archive would
  // be copied.
  return std::move(out.bytes);
}

}  // namespace marrowleaf::bench
