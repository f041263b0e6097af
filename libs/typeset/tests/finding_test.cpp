// Tests of the finding record: every kind's message and JSON form against a golden text
// (MLF_UPDATE_GOLDENS=1 rewrites it), the sort by severity and the wire form's edge cases.
#include "typeset/finding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "typeset/finding_json.h"

namespace marrowleaf::typeset {
namespace {

namespace f = finding;
using model::Retailer;
using model::SectionKind;

// Builds findings with fixed figures and checks what comes out of them: the message, the code, the
// JSON form and the place in the sorted list. The list made here goes through `new_finding` and is
// compared with one stored text, so its order is the order of that text, and adding or moving an
// entry means rewriting it. Entries of the same kind differ in what may change the wording, such
// as with and without a retailer, a count of one or more, a negative distance or a missing title.
// The later tests build their own small findings and do not depend on the stored text.
std::vector<Finding> every_kind() {
  // The index counts from 0 and the label is the number as printed, so index 4 goes with `5`. The
  // two are independent: further down index 11 carries `xii`, and index 0 an empty label.
  const location::Page page{4, "5"};
  const location::Block block{1, 2};
  // In the picture entries below, the fifth value is the sixth, in millimetres, turned into pixels
  // at 300 per inch and rounded up: 100 / 25.4 × 300 is 1181.1 and gives 1182. For `wide.png` the
  // page with bleed is 9.25 in high, so the picture is 13.875 in or 352.425 mm wide, and 4162.5
  // gives 4163. Keep the values in step when changing one.
  const location::Section section{3};
  return {
      new_finding(Severity::Error, f::MarginInside{Retailer::Kdp, 320, 15.8, 15.875}),
      new_finding(Severity::Warning, f::MarginInside{std::nullopt, 320, 12, 15.875}),
      new_finding(Severity::Error, f::MarginInside{Retailer::Generic, 12, 12.345, 15}),
      new_finding(Severity::Error, f::ContentInMargin{Retailer::Kdp, PageEdge::Bottom, 6, 6.35, 2}, location::Page{2, "3"}),
      new_finding(Severity::Error, f::ContentInMargin{Retailer::IngramSpark, PageEdge::Inside, 11.5, 12.7, 1}, page),
      new_finding(Severity::Error, f::ContentInMargin{Retailer::Generic, PageEdge::Outside, 9.99, 10, 3}, location::Page{0, ""}),
      new_finding(Severity::Error, f::ContentInMargin{Retailer::Bod, PageEdge::Top, -3.175, 5, 1}, page),
      new_finding(Severity::Warning, f::ContentInMargin{std::nullopt, PageEdge::Outside, 7.4, 15, 1}, page),
      new_finding(Severity::Error, f::ContentInMargin{std::nullopt, PageEdge::Outside, -17.32, 15, 2}, page),
      new_finding(Severity::Error, f::ContentInMargin{std::nullopt, PageEdge::Bottom, -1.4, 0, 1}, page),
      new_finding(Severity::Error, f::TooFewPages{Retailer::IngramSpark, 17, 18}),
      new_finding(Severity::Error, f::TooManyPages{Retailer::IngramSpark, 1201, 1200}),
      new_finding(Severity::Warning, f::OddPageCount{Retailer::Bod, 101}),
      new_finding(Severity::Warning, f::OddPageCount{Retailer::Generic, 101}),
      new_finding(Severity::Info, f::OddPageCount{std::nullopt, 101}),
      new_finding(Severity::Error, f::FontNotEmbedded{"Literata"}),
      new_finding(Severity::Error, f::FontNotEmbedded{std::nullopt}),
      new_finding(Severity::Warning, f::ImageResolution{"photo.jpg", 254, 300, 100, 1182, 100}, page),
      new_finding(Severity::Warning, f::ImageResolution{"map.png", 150, 300, 101.6, 1200, 101.6}, page),
      new_finding(Severity::Warning, f::ImageResolution{"small.png", 290, 300, 84.5, 999, 84.5}, page),
      new_finding(Severity::Warning, f::ImageResolution{"huge.png", 3, 300, 1016, 12000, 1016}, page),
      // Full bleed, 3 : 2 on a 6 × 9 in page with its bleed: cut at the sides; and a picture of
      // the page's shape, of which nothing is cut.
      new_finding(Severity::Warning, f::ImageResolution{"wide.png", 22, 300, 155.575, 4163, 352.425, true}, page),
      new_finding(Severity::Warning, f::ImageResolution{"tall.png", 120, 300, 155.575, 1838, 155.575, true}, page),
      new_finding(Severity::Error, f::BleedRequired{0}),
      new_finding(Severity::Error, f::BleedRequired{1}, block),
      new_finding(Severity::Error, f::BleedRequired{2}, block),
      new_finding(Severity::Info, f::CaptionNotPrinted{"sea.jpg"}, block),
      new_finding(Severity::Error, f::MissingImage{"gone.png"}, block),
      new_finding(Severity::Warning, f::MissingDesignImage{"orn.svg", "opener-images"}),
      new_finding(Severity::Warning, f::MissingDesignImage{"orn.svg", "opener-image"}),
      new_finding(Severity::Error, f::DamagedImage{"bad.png"}, block),
      new_finding(Severity::Warning, f::DamagedDesignImage{"strip.png", "edge-strip-items"}),
      new_finding(Severity::Warning, f::DamagedDesignImage{"back.png", "page-background"}),
      new_finding(Severity::Error, f::MetadataMissing{"title"}),
      new_finding(Severity::Warning, f::MetadataMissing{"author"}),
      new_finding(Severity::Warning, f::InvalidLanguage{"deutsch"}),
      new_finding(Severity::Error, f::InvalidIsbn{"isbn-print", "123"}),
      new_finding(Severity::Warning, f::InvalidIsbn{"isbn-ebook", "123"}),
      new_finding(Severity::Warning, f::EmptySection{SectionKind::Dedication, "For Ann"}, section),
      new_finding(Severity::Warning, f::EmptySection{SectionKind::AboutTheAuthor, std::nullopt}, section),
      new_finding(Severity::Warning, f::ChapterNumber{SectionKind::Chapter, 3, 5, {}}, section),
      new_finding(Severity::Warning, f::ChapterNumber{SectionKind::Chapter, 2, 1, {{0, "One"}}}, section),
      new_finding(Severity::Warning,
                  f::ChapterNumber{SectionKind::Part, 4, 2, {{1, "One"}, {2, "Two"}, {4, std::nullopt}}}, section),
      new_finding(Severity::Warning, f::LeftoverMarker{"TODO", "check the TODO date"}, block),
      new_finding(Severity::Warning, f::MissingAltText{"fig.png"}, block),
      new_finding(Severity::Info, f::TitlesNotPrinted{2}),
      new_finding(Severity::Info, f::ContentsLong{3}),
      new_finding(Severity::Warning, f::TableOverflow{1}, page),
      new_finding(Severity::Warning, f::TableOverflow{3}, page),
      new_finding(Severity::Warning, f::PageEndHyphen{1}, page),
      new_finding(Severity::Warning, f::PageEndHyphen{4}, page),
      new_finding(Severity::Warning, f::HyphenRun{2, 5}, page),
      new_finding(Severity::Warning, f::LargePrintSmallTrim{148, 210}),
      new_finding(Severity::Info, f::NarrowMarginsThickBook{401}),
      new_finding(Severity::Info, f::RedactedText{3}, block),
      new_finding(Severity::Warning, f::LayoutNotSettled{}),
      new_finding(Severity::Warning, f::NoteMisplaced{"3", "131", "130"}, block),
      new_finding(Severity::Warning, f::NoteMisplaced{"", "xii", "xi"}, location::Page{11, "xii"}),
  };
}

TEST(FindingMessages, EveryKindAgainstItsGolden) {
  std::string actual;
  for (const Finding& finding : every_kind()) {
    // One block per finding: its code, its message, its JSON as a list of one, then an empty line.
    // The stored text has to follow this layout exactly.
    actual += std::string(finding_code(finding.kind)) + "\n" + finding.message + "\n" + findings_json({finding}) + "\n\n";
  }
  const std::string path = std::string(MLF_FIXTURES) + "/findings/messages.golden";
  const char* update = std::getenv("MLF_UPDATE_GOLDENS");
  // Just the value `1` rewrites the file. That run returns before the comparison, so it passes
  // whatever the messages say, and the new text has to be read through by hand.
  if (update != nullptr && std::string(update) == "1") {
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // return. Binary mode on both sides keeps line ends unchanged, which makes the comparison
    // exact to the byte.
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // Without this stop an absent file would read as empty text and show up as a difference in all
  // the messages.
  ASSERT_TRUE(in.good()) << "missing golden " << path << " (run with MLF_UPDATE_GOLDENS=1)";
  std::ostringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(expected.str(), actual) << "golden " << path << " differs (MLF_UPDATE_GOLDENS=1 rewrites it)";
}

TEST(FindingMessages, CodesOfTheTwoPictureVariantsAreShared) {
  // A picture in the text and one in the design report the same code, so a reader of the JSON has
  // to tell them apart by their other fields.
  EXPECT_EQ(finding_code(f::MissingImage{"a"}), finding_code(f::MissingDesignImage{"a", "p"}));
  EXPECT_EQ(finding_code(f::DamagedImage{"a"}), "DAMAGED_IMAGE");
  EXPECT_EQ(finding_code(f::DamagedDesignImage{"a", "p"}), "DAMAGED_IMAGE");
  // A section without a title is named by its number counted from 1, so index 4 becomes `section
  // 5`; a title is set in curly quotes. The names keep the order given and are not sorted by
  // index.
  EXPECT_EQ(untitled_name({{4, std::nullopt}, {0, "One"}}, "chapter"),
            (std::vector<std::string>{"the untitled chapter (section 5)", "\u201COne\u201D"}));
}

TEST(FindingJson, WireForm) {
  EXPECT_EQ(findings_json({}), "[]");
  // No location: no key at all; a page's empty label stays a string; non-finite numbers are null.
  const std::string odd = findings_json({new_finding(
      Severity::Error, f::MarginInside{std::nullopt, 3, std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity()})});
  // The text is checked up to the opening quote of the message. `message` directly after
  // `required_mm` shows that the location is left out, while the absent retailer is written as
  // `null`.
  EXPECT_EQ(odd.rfind("[{\"severity\":\"error\",\"code\":\"MARGIN_INSIDE\",\"retailer\":null,\"pages\":3,"
                      "\"inside_mm\":null,\"required_mm\":null,\"message\":\"", 0), 0u) << odd;
  const std::string two = findings_json({new_finding(Severity::Info, f::TableOverflow{1}, location::Page{0, ""}),
                                         new_finding(Severity::Warning, f::ContentsLong{2}, location::Section{7})});
  // The location stands between the finding's own fields and the message. A page has an index and
  // a label, a section, further down, an index alone.
  EXPECT_NE(two.find("\"pages\":1,\"location\":{\"kind\":\"page\",\"index\":0,\"label\":\"\"},\"message\":"), std::string::npos);
  EXPECT_NE(two.find("},{\"severity\":\"warning\""), std::string::npos);
  EXPECT_NE(two.find("\"location\":{\"kind\":\"section\",\"index\":7}"), std::string::npos);
}

TEST(SortFindings, ErrorsFirstKeepingTheCheckOrder) {
  std::vector<Finding> list = {
      new_finding(Severity::Info, f::CaptionNotPrinted{"a"}),
      new_finding(Severity::Error, f::ContentInMargin{Retailer::Kdp, PageEdge::Top, 1, 6.35, 1}),
      new_finding(Severity::Warning, f::MissingAltText{"b"}),
      new_finding(Severity::Error, f::TooFewPages{Retailer::Kdp, 3, 24}),
      new_finding(Severity::Info, f::RedactedText{1}),
      new_finding(Severity::Warning, f::MissingAltText{"c"}),
  };
  // The sort must be stable: the errors at positions 1 and 3 move to the front, the warnings from
  // 2 and 5 follow, and the infos from 0 and 4 end the list, each group in its old order.
  sort_findings(list);
  std::string codes;
  for (const Finding& x : list) codes += std::string(finding_code(x.kind)) + " ";
  EXPECT_EQ(codes, "CONTENT_IN_MARGIN TOO_FEW_PAGES MISSING_ALT_TEXT MISSING_ALT_TEXT CAPTION_NOT_PRINTED REDACTED_TEXT ");
  // Both warnings have the same code, so the string above cannot show a swap between them. The
  // asset does: `b` came before `c` and must still do so.
  EXPECT_EQ(std::get<f::MissingAltText>(list[2].kind).asset, "b");
}

}  // namespace
}  // namespace marrowleaf::typeset
