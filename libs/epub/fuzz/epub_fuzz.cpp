// Fuzz target of the e-book export: a book's JSON, when it reads, gives documents that are
// well-formed XML, an archive that opens with every entry readable, and preflight findings
// whose messages can be written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "base/zip.h"
#include "epub/documents.h"
#include "epub/epub.h"
#include "epub/preflight.h"
#include "model/book_json.h"
#include "model/json_text.h"

using namespace marrowleaf;

namespace {

// Aborts instead of using assert, so a broken expectation still stops the run and keeps the input
// when NDEBUG is defined.
void check(bool condition) {
  if (!condition) std::abort();
}

// ASCII only: a name scan stops at any other byte, and the check that follows the scan then fails.
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-' ||
         c == '_' || c == '.';
}

// A small checker of the XML the writers produce: balanced elements, quoted attributes, only the
// five entities, valid UTF-8 and no character XML cannot carry.
void check_well_formed(std::string_view doc) {
  check(base::unicode::is_valid_utf8(doc));
  for (const base::unicode::Utf8Char c : base::unicode::Utf8Chars(doc)) {
    const char32_t cp = c.code_point;
    // Stricter than XML 1.0: a carriage return aborts, and so do U+007F to U+009F.
    check(!(cp < 0x20 && cp != '\t' && cp != '\n') && !(cp >= 0x7F && cp <= 0x9F));
    // The mask catches the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE.
    check(!(cp >= 0xFDD0 && cp <= 0xFDEF) && (cp & 0xFFFE) != 0xFFFE);
  }
  // Names of the elements still open, innermost last, as views into doc.
  std::vector<std::string_view> open;
  std::size_t i = 0;
  // Returns the length to skip, 5 for "&amp;"; any other reference, numeric ones and "&apos;"
  // included, aborts.
  auto entity = [&](std::size_t at) {
    for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;"}) {
      if (doc.substr(at, e.size()) == e) return e.size();
    }
    std::abort();
  };
  while (i < doc.size()) {
    if (doc[i] == '&') {
      i += entity(i);
      continue;
    }
    if (doc[i] != '<') {
      check(doc[i] != '>');
      ++i;
      continue;
    }
    if (doc.substr(i, 5) == "<?xml" || doc.substr(i, 9) == "<!DOCTYPE") {
      // Ends at the first '>', so a declaration must not carry one inside a quoted value.
      i = doc.find('>', i);
      check(i != std::string_view::npos);
      ++i;
      continue;
    }
    const bool closing = doc.substr(i, 2) == "</";
    std::size_t j = i + (closing ? 2 : 1);
    const std::size_t start = j;
    while (j < doc.size() && name_char(doc[j])) ++j;
    const std::string_view name = doc.substr(start, j - start);
    // Comments and CDATA sections abort here, because '!' is no name character and leaves the name
    // empty.
    check(!name.empty());
    if (closing) {
      check(!open.empty() && open.back() == name && j < doc.size() && doc[j] == '>');
      open.pop_back();
      i = j + 1;
      continue;
    }
    // Every space must introduce an attribute: "<br/>" passes, but "<br />" aborts because "/>"
    // stands where =" is expected.
    while (j < doc.size() && doc[j] == ' ') {
      ++j;
      while (j < doc.size() && name_char(doc[j])) ++j;
      check(doc.substr(j, 2) == "=\"");
      j += 2;
      while (j < doc.size() && doc[j] != '"') {
        check(doc[j] != '<' && doc[j] != '>');
        j = doc[j] == '&' ? j + entity(j) : j + 1;
      }
      check(j < doc.size());
      ++j;
    }
    if (doc.substr(j, 2) == "/>") {
      i = j + 2;
    } else {
      // Only this form opens an element; the self-closing one above never reaches the stack.
      check(j < doc.size() && doc[j] == '>');
      open.push_back(name);
      i = j + 1;
    }
  }
  check(open.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = model::json::parse(text);
  // Input that is refused is a normal outcome; everything after the two reads must succeed.
  if (!value) return 0;
  auto book = model::read_book(value.value());
  if (!book) return 0;
  // The explicit length 33 keeps the zero bytes, at the first of which a plain literal would end.
  // The header gives 2 by 3 pixels, matching the recorded size.
  const std::vector<model::Asset> pictures{
      {"p.png", "image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0\0\0\0\0", 33),
       2, 3, std::nullopt},
      {"s.svg", "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", std::nullopt, std::nullopt, std::nullopt}};
  epub::EpubOptions options;
  // Must be a valid time, or the build fails with InvalidModified and the check on it aborts for
  // every book.
  options.modified = "2026-10-21T08:00:00Z";
  options.toc_depth = 2;
  options.scene_break = epub::OrnamentKind::Fleurons;
  options.fonts = {{"F", "F-Regular.otf", "font", false, false}, {"F", "F-Bold.otf", "bold", false, true}};
  const epub::EbookDocuments docs = epub::write_documents(book.value(), pictures, options);
  check(docs.documents.size() == docs.texts.size());
  for (const std::string& doc : docs.texts) check_well_formed(doc);
  auto built = epub::build_epub(book.value(), pictures, options);
  check(built.ok());
  auto reader = base::zip::Reader::from_bytes(built.value());
  check(reader.ok());
  for (const auto& entry : reader.value().entries()) {
    auto bytes = reader.value().read(entry.index, 1u << 30);
    check(bytes.ok());
    const std::string_view name = entry.name;
    // The package and navigation files are checked only here; entries with other endings need only
    // be readable.
    if (name.size() > 6 && (name.ends_with(".xhtml") || name.ends_with(".opf") || name.ends_with(".ncx"))) {
      check_well_formed(bytes.value());
    }
  }
  for (const epub::EpubFinding& f : epub::epub_preflight(book.value(), pictures)) {
    check(!epub::epub_finding_message(f).empty());
  }
  return 0;
}
