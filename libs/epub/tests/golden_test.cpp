// The fixture book's e-book, file by file, against golden texts: every document, the package,
// navigation documents, NCX and style sheet, normal and for Kindle (MLF_UPDATE_GOLDENS=1
// rewrites the goldens).
#include <gtest/gtest.h>

#include "epub/epub.h"
#include "epub/options_json.h"
#include "support/epub_support.h"

namespace marrowleaf::epub {
namespace {

using testing::expect_golden;

// Compares the end of the name, case-sensitively. The size test must come first, because the
// unsigned subtraction would wrap for a name shorter than the extension. Archive entries with
// other endings are not compared with goldens.
bool is_text(const std::string& name) {
  for (const char* ext : {".xhtml", ".opf", ".ncx", ".css", ".xml"}) {
    const std::string e = ext;
    if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

// Both runs use the same book, pictures, options and fonts; only the kindle flag and the golden
// folder differ, so a difference between the two golden folders comes from that flag.
void check(const std::string& folder, bool kindle) {
  const model::Book book = testing::fixture_book("gallery.json");
  EpubOptions options = testing::fixture_options("gallery-options.json");
  options.fonts = ebook_fonts("Libertinus Serif");
  options.kindle = kindle;
  auto built = build_epub(book, testing::fixture_pictures(), options);
  // Leaves the helper before value() is asked of a failed build, and prints the error message.
  ASSERT_TRUE(built.ok()) << epub_error_message(built.error());
  const testing::Archive archive = testing::read_archive(built.value());
  for (const std::string& name : archive.names) {
    if (is_text(name)) expect_golden(folder + "/" + name, archive.files.at(name));
  }
}

TEST(EpubGolden, GalleryBook) { check("gallery", false); }

TEST(EpubGolden, GalleryBookForKindle) { check("gallery-kindle", true); }

TEST(EpubGolden, DefaultDesignStyleSheetIsTheFixedRulesAlone) {
  const model::Book book = testing::book_of({testing::section(model::SectionKind::Chapter, "One", {testing::paragraph("Text.")})});
  auto built = build_epub(book, {}, testing::default_options());
  ASSERT_TRUE(built.ok());
  const std::string css = testing::read_archive(built.value()).files.at("OEBPS/style/book.css");
  expect_golden("fixed-rules.css", css);
  // Pins the end of the sheet apart from the golden text, so rewriting the goldens cannot hide
  // rules added after the cover rule.
  EXPECT_TRUE(css.ends_with("section.cover img {\n  max-width: 100%;\n  max-height: 100vh;\n}\n"));
}

}  // namespace
}  // namespace marrowleaf::epub
