// Reading the library's marks: page labels, section starts, table pairs, contents length.
#include "run/marks.h"

#include <gtest/gtest.h>

namespace marrowleaf::typeset {
namespace {

using Labels = std::vector<std::string>;

TEST(Marks, PageLabels) {
  RawMarks raw;
  raw.page_numbers = {1, 2, 3, 1, 2};
  EXPECT_EQ(interpret_marks(raw).page_labels, (Labels{"1", "2", "3", "1", "2"}));
  raw.body_start = 3;
  EXPECT_EQ(interpret_marks(raw).page_labels, (Labels{"i", "ii", "iii", "1", "2"}));
  // Numbers roman cannot write stay decimal.
  raw.page_numbers = {0, 4000, 3999, 1, 2};
  EXPECT_EQ(interpret_marks(raw).page_labels, (Labels{"0", "4000", "mmmcmxcix", "1", "2"}));
  EXPECT_EQ(page_label(1944, true), "mcmxliv");
}

TEST(Marks, SectionsTablesContents) {
  RawMarks raw;
  raw.sections = {{"0", 0}, {"-1", 1}, {"2.5", 1}, {"\"3\"", 2}, {"none", 2}, {"4", 3}};
  raw.table_starts = {{1, 100.5}, {4, 20}};
  raw.table_ends = {{2, 40}};
  raw.contents_starts = {2, 3};
  raw.contents_ends = {3, 5};
  const DocumentMarks marks = interpret_marks(raw);
  EXPECT_EQ(marks.section_pages,
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {4, 3}}));
  ASSERT_EQ(marks.tables.size(), 1u);
  EXPECT_EQ(marks.tables[0], (TableSpan{1, 100.5, 2, 40}));
  EXPECT_EQ(marks.contents_pages, 4u);

  raw.contents_starts = {4};
  raw.contents_ends = {3};
  EXPECT_EQ(interpret_marks(raw).contents_pages, 0u);  // the end before the start
  raw.contents_ends = {};
  EXPECT_EQ(interpret_marks(raw).contents_pages, 0u);
}

}  // namespace
}  // namespace marrowleaf::typeset
