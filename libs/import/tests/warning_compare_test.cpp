// Message-free comparison of warning lists and the debug renderings of its lines.
#include "import/warning_compare.h"

#include <gtest/gtest.h>

namespace marrowleaf::import {
namespace {

using std::string;
using std::vector;

// Pins down how two warning lists are compared and how the differences are worded. Each test list
// goes through keys, which reduces its warnings one by one with warning_key, and
// unmatched_warnings then returns a debug line for each key of the first list that finds no
// partner in the second. The second test checks the pieces such lines are built from: quoted text,
// details and numbering.
ImportWarning warning(WarningKind kind, std::uint64_t location, std::optional<WarningDetail> detail = std::nullopt,
                      std::string message = "m") {
  return ImportWarning{kind, location, std::nullopt, std::move(message), std::move(detail)};
}

vector<WarningKey> keys(const vector<ImportWarning>& ws) {
  vector<WarningKey> out;
  for (const auto& w : ws) out.push_back(warning_key(w));
  return out;
}

TEST(WarningCompare, Matching) {
  vector<ImportWarning> a{warning(WarningKind::FootnoteMissing, 3, FootnoteDetail{"x"}, "one"),
                          warning(WarningKind::NoTitle, 1)};
  EXPECT_TRUE(unmatched_warnings(keys(a), keys(a)).empty());
  // Same kinds, locations and details under other messages: the message must not count.
  vector<ImportWarning> other_messages{warning(WarningKind::FootnoteMissing, 3, FootnoteDetail{"x"}, "two"),
                                       warning(WarningKind::NoTitle, 1, std::nullopt, "three")};
  EXPECT_TRUE(unmatched_warnings(keys(a), keys(other_messages)).empty());

  // Duplicates are matched one to one: of two equal warnings against one, one is left over. The
  // other direction gives nothing, so equality of two lists needs both calls.
  vector<ImportWarning> twice{warning(WarningKind::NoTitle, 1), warning(WarningKind::NoTitle, 1)};
  vector<ImportWarning> once{warning(WarningKind::NoTitle, 1)};
  EXPECT_EQ(unmatched_warnings(keys(twice), keys(once)), (vector<string>{"NoTitle at 1"}));
  EXPECT_TRUE(unmatched_warnings(keys(once), keys(twice)).empty());

  // An absent name and an empty one are different details, and each direction must print its own
  // form, None or Some("").
  vector<ImportWarning> absent{warning(WarningKind::ImageMissing, 4, ImageDetail{})};
  vector<ImportWarning> empty_name{warning(WarningKind::ImageMissing, 4, ImageDetail{""})};
  EXPECT_EQ(unmatched_warnings(keys(absent), keys(empty_name)), (vector<string>{"ImageMissing at 4 (Image { name: None })"}));
  EXPECT_EQ(unmatched_warnings(keys(empty_name), keys(absent)),
            (vector<string>{"ImageMissing at 4 (Image { name: Some(\"\") })"}));

  // The same two breaks in another order do not match: the order within a detail counts.
  SceneBreaksDetail ab{{{1, "a"}, {2, "b"}}}, ba{{{2, "b"}, {1, "a"}}};
  auto lines = unmatched_warnings(keys({warning(WarningKind::SceneBreaksFromBlankLines, 9, ab)}),
                                  keys({warning(WarningKind::SceneBreaksFromBlankLines, 9, ba)}));
  EXPECT_EQ(lines, (vector<string>{"SceneBreaksFromBlankLines at 9 (SceneBreaks { breaks: [SceneBreakAt { block: 1, "
                                   "words: \"a\" }, SceneBreakAt { block: 2, words: \"b\" }] })"}));

  // A section set on one side only is enough to prevent a match. Just the number of lines is
  // checked, not their wording.
  ImportWarning with_section = warning(WarningKind::TableSimplified, 5);
  with_section.section = 2;
  EXPECT_EQ(unmatched_warnings(keys({with_section}), keys({warning(WarningKind::TableSimplified, 5)})).size(), 1u);
}

TEST(WarningCompare, Renderings) {
  EXPECT_EQ(debug_text("a\"b\\c\td\re\nf"), "\"a\\\"b\\\\c\\td\\re\\nf\"");
  // The length 3 is needed to get the zero byte into the string; from the bare literal it would
  // hold only x.
  EXPECT_EQ(debug_text(string("x\0y", 3)), "\"x\\0y\"");
  EXPECT_EQ(debug_text("ä\u00A0\u00AD\u0007"), "\"ä\\u{a0}\\u{ad}\\u{7}\"");
  EXPECT_EQ(warning_detail_debug(SceneBreaksDetail{}), "SceneBreaks { breaks: [] }");
  EXPECT_EQ(warning_detail_debug(FrontMatterKeyDetail{"series"}), "FrontMatterKey { key: \"series\" }");
  EXPECT_EQ(warning_detail_debug(FenceDetail{"verse"}), "Fence { name: \"verse\" }");
  EXPECT_EQ(numbering_debug(model::Numbering::automatic()), "Auto");
  EXPECT_EQ(numbering_debug(model::Numbering::none()), "None");
  EXPECT_EQ(numbering_debug(model::Numbering::explicit_number(7)), "Explicit(7)");
}

}  // namespace
}  // namespace marrowleaf::import
