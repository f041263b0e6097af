// Tests of the mark readings after a compile: body start and page labels, section starts,
// table spans, the length of the contents, and Roman numerals.
#include "typeset/marks.h"

#include <gtest/gtest.h>

#include "support/typst_fixture.h"

namespace marrowleaf::typeset {
namespace {

using testing::compile_fixture;

// The 10 pt margin is part of the heights expected below: a mark after 20 pt of space lies at 30
// from the top of the page.
const std::string kPage = "#set page(width: 100pt, height: 100pt, margin: 10pt)\n";

// Breaks go between the pages and not after the last, so a caller that continues must add its own.
std::string pages(int count, const std::string& on_page) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += "#pagebreak()\n";
    out += on_page;
  }
  return out;
}

TEST(PageLabels, RomanBeforeTheBodyStartDecimalFromIt) {
  const Document plain = compile_fixture(kPage + pages(3, "x\n"));
  // No body mark leaves body_start empty, and then no page counts as front matter: the labels are
  // decimal from the first page.
  EXPECT_EQ(page_labels(plain, read_marks(plain).body_start), (std::vector<std::string>{"1", "2", "3"}));

  // Pages are indexed from 0, so the mark after three front pages is on page 3. Its label is "1"
  // because the counter is reset just before it. The second mark must not move the start.
  const Document doc = compile_fixture(kPage + pages(3, "x\n") + "#pagebreak()\n#counter(page).update(1)\n"
                                       "#metadata(none) <vellar-body>\nbody\n#pagebreak()\n#metadata(none) <vellar-body>\nmore\n");
  const LayoutMarks marks = read_marks(doc);
  ASSERT_EQ(marks.body_start, 3u);  // the first mark
  EXPECT_EQ(page_labels(doc, marks.body_start), (std::vector<std::string>{"i", "ii", "iii", "1", "2"}));
}

TEST(ReadMarks, SectionsTablesAndContents) {
  const Document doc = compile_fixture(
      kPage +
      "#metadata(0) <vellar-section>\n#metadata(-1) <vellar-section>\n#metadata(\"2\") <vellar-section>\n"
      "#metadata(none) <vellar-contents>\n#pagebreak()\n#metadata(none) <vellar-contents-end>\n"
      "#pagebreak()\n#metadata(none) <vellar-contents-end>\n#metadata(2) <vellar-section>\n"
      "#v(20pt)\n#metadata(none) <vellar-table-start>\n#pagebreak()\n#v(5pt)\n#metadata(none) <vellar-table-end>\n"
      "#metadata(none) <vellar-table-start>\n");
  const LayoutMarks marks = read_marks(doc);
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  // Pairs of section index and page. The values -1 and "2" are skipped, since neither is a
  // non-negative integer.
  EXPECT_EQ(marks.section_pages, (std::vector<Pair>{{0, 0}, {2, 2}}));
  // The start without an end, last in the source, is dropped rather than paired with an earlier
  // end.
  ASSERT_EQ(marks.tables.size(), 1u);  // two starts, one end
  EXPECT_EQ(marks.tables[0].start_page, 2u);
  EXPECT_NEAR(marks.tables[0].start_y, 30, 1);
  EXPECT_EQ(marks.tables[0].end_page, 3u);
  EXPECT_NEAR(marks.tables[0].end_y, 15, 1);
  EXPECT_EQ(marks.contents_pages, 3u);  // first start on page 0, last end on page 2
  EXPECT_FALSE(marks.body_start);
}

// An end before the start, or none at all, gives 0; subtracting the unsigned page numbers would
// wrap round instead.
TEST(ReadMarks, ContentsEndBeforeTheStartCountsNothing) {
  const Document doc = compile_fixture(kPage + "#metadata(none) <vellar-contents-end>\n#pagebreak()\n"
                                       "#metadata(none) <vellar-contents>\n");
  EXPECT_EQ(read_marks(doc).contents_pages, 0u);
  const Document none = compile_fixture(kPage + "#metadata(none) <vellar-contents>\n");
  EXPECT_EQ(read_marks(none).contents_pages, 0u);
  EXPECT_TRUE(query_label(none, "").empty());
}

TEST(RomanNumeral, AsTheEnginesPatternWritesThem) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  // An overline (U+0305) multiplies a numeral by 1000, so 4000 is an overlined iv and 5001 an
  // overlined v followed by i. Zero is "n". From 1,000,000,000 on, the number is written in
  // decimal digits.
  for (Case c : {Case{0, "n"}, Case{1, "i"}, Case{4, "iv"}, Case{9, "ix"}, Case{14, "xiv"}, Case{40, "xl"},
                 Case{1994, "mcmxciv"}, Case{3999, "mmmcmxcix"}, Case{4000, "i\u0305v\u0305"},
                 Case{5001, "v\u0305i"}, Case{999'999'999, nullptr}, Case{1'000'000'000, "1000000000"},
                 Case{UINT64_MAX, "18446744073709551615"}}) {
    if (c.text == nullptr) {
      // The largest number still written in Roman numerals is very long, so only its beginning is
      // checked: two overlined m, a million each.
      EXPECT_EQ(roman_numeral(c.n).rfind("m\u0305m\u0305", 0), 0u);
      continue;
    }
    EXPECT_EQ(roman_numeral(c.n), c.text) << c.n;
  }
}

}  // namespace
}  // namespace marrowleaf::typeset
