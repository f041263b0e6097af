// Tests of the main document's order and section decisions that the golden books leave out:
// the table of contents at the very end, a preview window that starts at a title page, empty
// notices, the section style dictionary and the strip-margin switches.
#include "typeset/main_file.h"

#include <gtest/gtest.h>

#include "model/json_text.h"
#include "support/generate_support.h"
#include "typeset/sources.h"

namespace marrowleaf::typeset {
namespace {

using namespace testing;
using model::SectionKind;

// Builds an unnumbered section, so automatic chapter numbers do not enter the text the tests
// search.
model::Section section_of(SectionKind kind, std::vector<model::Block> blocks = {}) {
  model::Section s;
  s.kind = kind;
  s.numbering = model::Numbering::none();
  s.blocks = std::move(blocks);
  return s;
}

// Takes a book through the generator's steps in the order they depend on each other: design, then
// section parameters against that design, then the main source. A style that does not resolve
// gives an empty string.
std::string main_of(const model::Book& book, std::optional<PreviewWindow> window = std::nullopt) {
  auto design = resolve_design(book.style);
  if (!design) return {};
  const SectionParams sections = resolve_section_params(book, *design);
  return build_main_typ(book, design->values, sections, PageSetup{}, window, {});
}

// The search resumes one character after each hit, so overlapping occurrences count as well.
std::size_t occurrences(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The contents normally stand before the first section that is not a front page. With only front
// pages there is no such section, so the call has to follow the last one, and still appear just
// once.
TEST(MainDocument, ContentsAtTheEndWhenOnlyFrontPagesCome) {
  model::Book book = book_with("en");
  book.sections = {section_of(SectionKind::HalfTitle), section_of(SectionKind::Dedication, {paragraph("For you.")}),
                   section_of(SectionKind::Epigraph, {paragraph("Words.")})};
  const std::string main = main_of(book);
  EXPECT_EQ(occurrences(main, "#table-of-contents("), 1u);
  EXPECT_TRUE(main.ends_with("]\n#table-of-contents(lang: \"en\")\n")) << main;
  // A book without sections still gets the header, the book call, the pages and the contents.
  book.sections.clear();
  const std::string empty = main_of(book);
  EXPECT_NE(empty.find("#show: book.with("), std::string::npos);
  EXPECT_NE(empty.find("#copyright-page(lang: \"en\", copyright: \"\xC2\xA9 \", "), std::string::npos);
  EXPECT_TRUE(empty.ends_with(")\n#table-of-contents(lang: \"en\")\n"));
}

TEST(MainDocument, WindowStartingAtATitlePage) {
  model::Book book = book_with("en");
  book.sections = {section_of(SectionKind::Chapter, {paragraph("a")}), section_of(SectionKind::TitlePage),
                   section_of(SectionKind::Chapter, {paragraph("b")}), section_of(SectionKind::Chapter, {paragraph("c")})};
  // The window takes in sections 1 and 2 and starts the page counter at 17. The title page writes
  // nothing of its own, so the page break and the counter update stand directly before the chapter
  // at index 2. Front matter and contents are left out of a window.
  const std::string main = main_of(book, PreviewWindow{1, 2, 17});
  EXPECT_NE(main.find("#pagebreak(to: \"odd\", weak: true)\n#counter(page).update(17)\n\n#chapter("), std::string::npos);
  EXPECT_EQ(main.find("<vellar-section>#\"a\""), std::string::npos);
  EXPECT_EQ(main.find("#metadata(3)"), std::string::npos);
  EXPECT_NE(main.find("#metadata(2)"), std::string::npos);
  EXPECT_EQ(main.find("#half-title"), std::string::npos);
  EXPECT_EQ(main.find("#table-of-contents"), std::string::npos);
  EXPECT_EQ(main.find("first: true"), std::string::npos);
}

TEST(MainDocument, NoticeOfWhiteSpaceAndAddressLines) {
  model::Book book = book_with("en");
  book.metadata.authors = {"A \"Q\" B"};
  book.metadata.imprint.notice = " \n\n \t ";
  book.metadata.imprint.address = "One line";
  const std::string main = main_of(book);
  // A notice of white space still passes its argument, as an empty array.
  EXPECT_NE(main.find("notice: (), "), std::string::npos);
  // The comma after the single line matters: in Typst, parentheses round one string without it are
  // just a string, not an array.
  EXPECT_NE(main.find("address: (\"One line\",), "), std::string::npos);
  EXPECT_NE(main.find("copyright: \"\xC2\xA9 A \\\"Q\\\" B\""), std::string::npos);
  EXPECT_NE(main.find("author: \"A \xE2\x80\x9CQ\xE2\x80\x9D B\", lang"), std::string::npos);
}

TEST(MainDocument, SectionStyleDictionaryKeepsOwnDifferingValues) {
  SectionParams params;
  params.sections = {{{"opener-image-width", IntegerValue{40}}, {"edge-strip", BoolValue{true}},
                      {"body-size", LengthValue{11, LengthUnit::Pt}}, {"drop-cap", BoolValue{true}},
                      {"only-here", ChoiceValue{"x"}}},
                     {{"body-size", LengthValue{11, LengthUnit::Pt}}}};
  const ParamList book{{"body-size", LengthValue{11, LengthUnit::Pt}}, {"drop-cap", BoolValue{false}}};
  // A value stays if the book lacks it or has a different one: drop-cap differs, only-here is
  // missing from the book, and body-size is equal and goes. The opener width and the edge strip
  // are left out even though the book's list lacks them.
  EXPECT_EQ(section_style_dict(params, book, 0), "(\"drop-cap\": true, \"only-here\": \"x\", )");
  // Nothing to pass on gives no dictionary at all, both when every value equals the book's and
  // when the index lies past the last section.
  EXPECT_EQ(section_style_dict(params, book, 1), std::nullopt);
  EXPECT_EQ(section_style_dict(params, book, 2), std::nullopt);
}

// The margins are switched on at "a", stay as they are at "b", go off at the section of kind Other
// and on again at "d": two calls with true, one with false. The contents come before the first
// switch and so keep the plain margins.
TEST(MainDocument, StripMarginsSwitchOnlyOnChange) {
  model::Book book = book_with("en", model::json::Object{{"edge-strip", model::json::Value(true)}});
  book.sections = {section_of(SectionKind::Chapter, {paragraph("a")}), section_of(SectionKind::Chapter, {paragraph("b")}),
                   section_of(SectionKind::Other, {paragraph("c")}), section_of(SectionKind::Chapter, {paragraph("d")})};
  const std::string main = main_of(book);
  EXPECT_EQ(occurrences(main, "#show: _strip-margins.with(0.00mm, 0.00mm, true)\n"), 2u);
  EXPECT_EQ(occurrences(main, "#show: _strip-margins.with(0.00mm, 0.00mm, false)\n"), 1u);
  EXPECT_LT(main.find("#table-of-contents"), main.find("_strip-margins.with(0.00mm, 0.00mm, true)"));
  // One entry for each section in order: an empty array for a chapter whose strip has no items,
  // none for the section without a strip.
  EXPECT_NE(main.find("#metadata(((), (), none, (), ))<vellar-strips>"),
            std::string::npos)
      << main;
}

}  // namespace
}  // namespace marrowleaf::typeset
