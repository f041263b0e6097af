// Tests of layout inspection on hand-placed pages: how runs join into lines, the page-end word
// and its text band, hyphen runs, table overlaps, located elements and the trim of pages set
// with bleed.
#include "typeset/layout.h"

#include <gtest/gtest.h>

#include <limits>

#include <fmt/format.h>

#include "support/typst_fixture.h"

namespace marrowleaf::typeset {
namespace {

using testing::compile_fixture;
using testing::fixture_page;
using testing::placed_text;

const std::string kShy = "\u00AD";
const double kInf = std::numeric_limits<double>::infinity();
const std::vector<TableSpan> kNoTables;
const std::optional<PageSetup> kNoSetup;

// A 200 × 300 pt trim with 20 pt margins at top and bottom (setups are in millimetres).
PageSetup band_setup() {
  PageSetup s;
  s.width_mm = static_cast<float>(200 * kMmPerPt);
  s.height_mm = static_cast<float>(300 * kMmPerPt);
  s.margin_top = 20 * kMmPerPt;
  s.margin_bottom = 20 * kMmPerPt;
  return s;
}

std::vector<TextLine> lines_of(const Document& doc, double gap = kInf) {
  return *page_lines(LayoutInput{doc, kNoTables, kNoSetup}, 0, gap);
}

TEST(PageLines, RunsJoinWhenTheirBaselinesDifferByLessThanHalfAPoint) {
  struct Case {
    double second_y;
    std::size_t lines;
  };
  for (Case c : {Case{100.4, 1}, Case{99.6, 1}, Case{100.6, 2}, Case{99.4, 2}}) {
    const Document doc = compile_fixture(fixture_page(200, 300) + placed_text(60, c.second_y, "right") +
                                         placed_text(20, 100, "left"));
    const auto lines = lines_of(doc);
    ASSERT_EQ(lines.size(), c.lines) << c.second_y;
    if (c.lines == 1) {
      // Sorted by baseline, then x, and joined without a separator; the first item's y stays.
      EXPECT_EQ(lines[0].text, c.second_y < 100 ? "rightleft" : "leftright");
      EXPECT_DOUBLE_EQ(lines[0].x_start, 20);
      EXPECT_GT(lines[0].x_end, 60);
      EXPECT_DOUBLE_EQ(lines[0].y, std::min(100.0, c.second_y));
    }
  }
}

TEST(PageLines, GapLimitSizeAndMissingPage) {
  const Document doc = compile_fixture(fixture_page(200, 300) + placed_text(20, 100, "a") +
                                       placed_text(100, 100, "b", 14));
  EXPECT_EQ(lines_of(doc, 10).size(), 2u);
  const auto joined = lines_of(doc);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_DOUBLE_EQ(joined[0].size, 14);  // the last joined item's size
  EXPECT_FALSE(page_lines(LayoutInput{doc, kNoTables, kNoSetup}, 1, kInf));
}

TEST(EndsOnHyphen, TrailingWhiteSpaceAndLength) {
  EXPECT_TRUE(ends_on_hyphen("infor" + kShy));
  EXPECT_TRUE(ends_on_hyphen("infor" + kShy + " \t"));
  EXPECT_TRUE(ends_on_hyphen(kShy));  // two bytes
  EXPECT_FALSE(ends_on_hyphen("infor-"));
  EXPECT_FALSE(ends_on_hyphen("\xAD"));
  EXPECT_FALSE(ends_on_hyphen(""));
}

TEST(PageEndWord, Cases) {
  const std::vector<TableSpan> table{{0, 150, 0, 170}};
  struct Case {
    const char* name;
    std::string body;  // placed on the page
    bool with_table;
    std::optional<PageEndWord> expected;
  };
  const std::vector<Case> cases = {
      {"letters and their context", placed_text(20, 100, "a line of information infor" + kShy), false,
       PageEndWord{"information infor", 5}},
      {"short line", placed_text(20, 100, "infor" + kShy), false, PageEndWord{"infor", 5}},
      {"a digit before the hyphen", placed_text(20, 100, "page 12" + kShy), false, std::nullopt},
      {"no hyphen", placed_text(20, 100, "information"), false, std::nullopt},
      {"last line earlier on the page counts",
       placed_text(20, 160, "ordin" + kShy) + placed_text(20, 100, "first line"), false, PageEndWord{"ordin", 5}},
      {"the folio below the band is passed over",
       placed_text(20, 279, "ordin" + kShy) + placed_text(100, 290, "12"), false, PageEndWord{"ordin", 5}},
      {"a running head above the band alone gives nothing", placed_text(20, 15, "infor" + kShy), false,
       std::nullopt},
      {"a table row ends the page", placed_text(20, 100, "infor" + kShy) + placed_text(20, 160, "cell" + kShy),
       true, std::nullopt},
      {"German letters", placed_text(20, 100, "Straßen\u00fcber" + kShy), false, PageEndWord{"Straßenüber", 11}},
  };
  const std::optional<PageSetup> setup = band_setup();
  for (const Case& c : cases) {
    const Document doc = compile_fixture(fixture_page(200, 300) + c.body);
    const auto word = page_end_word(LayoutInput{doc, c.with_table ? table : kNoTables, setup}, 0);
    EXPECT_EQ(word, c.expected) << c.name << ": " << (word ? word->context : "none");
  }
}

// A footnote entry's frame as the style layer labels it, its first baseline 8 pt below its top.
std::string placed_note(double y, const std::string& text) {
  return fmt::format("#place(dx: 20pt, dy: {}pt, [#block(width: 160pt, inset: (top: 8pt), \"{}\")<vellar-note>])\n",
                     y, text);
}

// The word that runs over the page turn is the last line of the body, above the notes.
TEST(PageEndWord, TheNotesStandApart) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<PageEndWord> expected;
  };
  const std::vector<Case> cases = {
      {"the body ends on a hyphen above a note",
       placed_text(20, 150, "The coun" + kShy) + placed_note(200, "A note."), PageEndWord{"The coun", 4}},
      {"a note ends on a hyphen below a whole body line",
       placed_text(20, 150, "The council.") + placed_note(200, "A note that runs on" + kShy), std::nullopt},
      {"notes in two entries, the body above both",
       placed_text(20, 150, "remem" + kShy) + placed_note(200, "One.") + placed_note(230, "Two."),
       PageEndWord{"remem", 5}},
      {"a page of notes alone", placed_note(30, "Runs on from the page before" + kShy), std::nullopt},
  };
  const std::optional<PageSetup> setup = band_setup();
  for (const Case& c : cases) {
    const Document doc = compile_fixture(fixture_page(200, 300) + c.body);
    const LayoutInput input{doc, kNoTables, setup};
    const auto word = page_end_word(input, 0);
    EXPECT_EQ(word, c.expected) << c.name << ": " << (word ? word->context : "none");
    EXPECT_EQ(pages_ending_on_hyphen(input).size(), c.expected ? 1u : 0u) << c.name;
  }
}

// The marks a columns run leaves: at the top of its block, and at the foot of its block's last
// page.
std::string columns_start(double y, int run = 1) {
  return fmt::format("#place(dx: 20pt, dy: {}pt, [#metadata((run: {}, mode: \"break\"))<vellar-cols-start>])\n", y, run);
}
std::string columns_head(double y, int run = 1) {
  return fmt::format("#place(dx: 20pt, dy: {}pt, [#metadata((run: {}, mode: \"head\"))<vellar-cols-head>])\n", y, run);
}
std::string columns_foot(double y, int run = 1) {
  return fmt::format("#place(dx: 20pt, dy: {}pt, [#metadata({})<vellar-cols-foot>])\n", y, run);
}

// Two columns, lines 12 pt apart from y 100, the left at x 20 and the right at x 110, set in the
// engine's order: the left column, then the right.
std::string two_columns(const std::vector<std::string>& left, const std::vector<std::string>& right) {
  std::string out;
  for (std::size_t i = 0; i < left.size(); ++i) out += placed_text(20, 100 + 12.0 * i, left[i]);
  for (std::size_t i = 0; i < right.size(); ++i) out += placed_text(110, 100 + 12.0 * i, right[i]);
  return out;
}

std::string without_hyphens(std::string text) {
  for (std::size_t at = text.find(kShy); at != std::string::npos; at = text.find(kShy, at)) text.erase(at, kShy.size());
  return text;
}

// The text of a page in columns ends in the last column it was set in, on that column's line.
TEST(PageEndWord, InColumnsTheTextEndsInItsLastColumn) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t page;
    std::string line;  // the page's last line, without its hyphens
    std::optional<PageEndWord> expected;
  };
  const std::vector<Case> cases = {
      {"both columns end at one height: the right column's line alone",
       columns_start(60) + two_columns({"one", "the left ends here"}, {"one", "the right infor" + kShy}) +
           columns_foot(200),
       0, "the right infor", PageEndWord{"the right infor", 5}},
      {"the left column reaches lower: the text ends higher up, in the right",
       columns_start(60) + two_columns({"one", "two", "ordin" + kShy}, {"one", "the end."}) + columns_foot(200), 0,
       "the end.", std::nullopt},
      {"the right column ends on a hyphen above the left column's last line",
       columns_start(60) + two_columns({"one", "two", "three"}, {"one", "infor" + kShy}) + columns_foot(200), 0,
       "infor", PageEndWord{"infor", 5}},
      {"a note mark raised above the right column's last line is set after it",
       columns_start(60) + two_columns({"one", "ordin" + kShy}, {"one", "the end."}) + placed_text(130, 108, "1", 7) +
           columns_foot(200),
       0, "the end.", std::nullopt},
      {"a run going on over the page, its start on the page before",
       columns_start(60) + two_columns({"one"}, {"two"}) + "#pagebreak()\n" +
           two_columns({"one", "ordin" + kShy}, {"one", "whole words"}) + "#pagebreak()\n" + columns_foot(100),
       1, "whole words", std::nullopt},
      {"a paragraph below the run ends the page",
       columns_start(60) + two_columns({"one", "ordin" + kShy}, {"one", "infor" + kShy}) + columns_foot(130) +
           placed_text(20, 160, "the last words."),
       0, "the last words.", std::nullopt},
      {"a note below the columns, inside the run's block, is not its last column",
       columns_start(60) + two_columns({"one", "ordin" + kShy}, {"one", "infor" + kShy}) +
           placed_note(200, "A note that runs on" + kShy) + columns_foot(280),
       0, "infor", PageEndWord{"infor", 5}},
      {"a run set in two blocks: the first, closed by its own foot",
       columns_head(60) + two_columns({"one", "two", "three"}, {"one", "infor" + kShy}) + columns_foot(200) +
           "#pagebreak()\n" + columns_start(60) + two_columns({"one"}, {"two"}) + columns_foot(200),
       0, "infor", PageEndWord{"infor", 5}},
      {"a run set in two blocks: the second",
       columns_head(60) + two_columns({"one"}, {"two"}) + columns_foot(200) + "#pagebreak()\n" + columns_start(60) +
           two_columns({"one", "two", "three"}, {"one", "infor" + kShy}) + columns_foot(200),
       1, "infor", PageEndWord{"infor", 5}},
      {"another run's foot does not close the run",
       columns_start(60, 2) + two_columns({"one", "ordin" + kShy}, {"one", "the end."}) + columns_foot(90, 1) +
           columns_foot(200, 2),
       0, "the end.", std::nullopt},
  };
  const std::optional<PageSetup> setup = band_setup();
  for (const Case& c : cases) {
    const Document doc = compile_fixture(fixture_page(200, 300) + c.body);
    const LayoutInput input{doc, kNoTables, setup};
    const auto last = last_body_line(input, c.page);
    EXPECT_EQ(last ? without_hyphens(last->text) : "none", c.line) << c.name;
    const auto word = page_end_word(input, c.page);
    EXPECT_EQ(word, c.expected) << c.name << ": " << (word ? word->context : "none");
  }
}

// Justification stretches or shrinks the word spaces of a paragraph's lines; ragged text keeps
// them as the font has them.
TEST(EndsRagged, TheSpacesOfTheTextThePageEndsIn) {
  const std::string justified =
      "#place(dx: 20pt, dy: 40pt, block(width: 150pt, par(justify: true)[Words of a paragraph set justified "
      "over a few lines, so that every line but its last has its spaces stretched or shrunk.]))\n";
  struct Case {
    const char* name;
    std::string body;
    bool ragged;
  };
  const std::vector<Case> cases = {
      {"lines with the font's own spaces", placed_text(20, 100, "a line of words") + placed_text(20, 112, "and more"),
       true},
      {"a justified paragraph", justified, false},
      {"a ragged run below a justified paragraph",
       justified + columns_start(150) + placed_text(20, 170, "a column of") + placed_text(110, 170, "ragged words") +
           columns_foot(200),
       true},
      {"a ragged paragraph below a justified one", justified + placed_text(20, 170, "ragged words"), false},
      {"no word spaces", placed_text(20, 100, "word"), false},
  };
  const std::optional<PageSetup> setup = band_setup();
  for (const Case& c : cases) {
    const Document doc = compile_fixture(fixture_page(200, 300) + c.body);
    EXPECT_EQ(ends_ragged(LayoutInput{doc, kNoTables, setup}, 0), c.ragged) << c.name;
  }
}

TEST(PageEndWord, ListsOverPages) {
  const Document doc = compile_fixture(fixture_page(200, 300) + placed_text(20, 100, "infor" + kShy) +
                                       "#pagebreak()\n" + placed_text(20, 100, "none") + "#pagebreak()\n" +
                                       placed_text(20, 100, "again" + kShy));
  const LayoutInput input{doc, kNoTables, kNoSetup};
  EXPECT_EQ(pages_ending_on_hyphen(input), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(page_end_words(input), (std::vector<PageEndWord>{{"infor", 5}, {"again", 5}}));
}

TEST(HyphenRuns, Cases) {
  // Lines 8 pt apart at 10 pt (close: up to 18 pt, so across one passed-over line); "h" ends on
  // a hyphen, "n" does not, "b" is blank (a run holding only a no-break space), "t" lies in the
  // table, "g" follows a gap of 20 pt.
  struct Case {
    const char* lines;
    std::optional<std::uint64_t> longest;
  };
  for (Case c : {Case{"hhhh", 4}, Case{"hhh", std::nullopt}, Case{"hhbhh", 4}, Case{"hhthh", 4},
                 Case{"hhnhh", std::nullopt}, Case{"hhhhhh", 6}, Case{"hgh", std::nullopt},
                 Case{"hhgh", std::nullopt}, Case{"hghhh", 4}, Case{"nhhhhn", 4}}) {
    std::string body = fixture_page(200, 400);
    double y = 30;
    std::vector<TableSpan> tables;
    for (const char* p = c.lines; *p != '\0'; ++p) {
      if (*p == 'g') {
        y += 12;
        body += placed_text(20, y, "word" + kShy);
      } else if (*p == 'b') {
        body += placed_text(20, y, "\u00A0");
      } else {
        if (*p == 't') tables.push_back(TableSpan{0, y - 1, 0, y + 1});
        body += placed_text(20, y, *p == 'n' ? "plain" : "word" + kShy);
      }
      y += 8;
    }
    const Document doc = compile_fixture(body);
    const auto runs = hyphen_run_pages(LayoutInput{doc, tables, kNoSetup});
    if (c.longest) {
      ASSERT_EQ(runs.size(), 1u) << c.lines;
      EXPECT_EQ(runs[0], std::make_pair(std::uint64_t{0}, *c.longest)) << c.lines;
    } else {
      EXPECT_TRUE(runs.empty()) << c.lines;
    }
  }
}

TEST(TableOverlaps, RunsOnOneBaselineOverlapByMoreThanOnePoint) {
  // The advance of the first run, to end it where each case wants.
  const Document probe = compile_fixture(fixture_page(300, 300) + placed_text(0, 100, "wide"));
  const double advance = lines_of(probe)[0].x_end;
  struct Case {
    double first_end, second_start, second_dy;
    bool in_table;
    bool overlap;
  };
  for (Case c : {Case{100.5, 100, 0, true, false}, Case{100.5, 99, 0, true, true},
                 Case{100.5, 99, 0.4, true, true}, Case{100.5, 99, 0.6, true, false},
                 Case{100.5, 99, 0, false, false}}) {
    const Document doc = compile_fixture(fixture_page(300, 300) + placed_text(c.first_end - advance, 100, "wide") +
                                         placed_text(c.second_start, 100 + c.second_dy, "next"));
    const std::vector<TableSpan> tables{c.in_table ? TableSpan{0, 90, 0, 110} : TableSpan{0, 200, 0, 210}};
    const auto pages = table_overlap_pages(LayoutInput{doc, tables, kNoSetup});
    EXPECT_EQ(pages.size(), c.overlap ? 1u : 0u) << c.second_start << " " << c.second_dy;
    EXPECT_TRUE(table_overlap_pages(LayoutInput{doc, kNoTables, kNoSetup}).empty());
  }
}

TEST(TableSpans, InTableMarksAcrossPagesAndTheBand) {
  const Document doc = compile_fixture(fixture_page(200, 300) + placed_text(20, 50, "before") +
                                       placed_text(20, 150, "inside") + "#pagebreak()\n" +
                                       placed_text(20, 100, "still") + placed_text(20, 200, "after") +
                                       placed_text(20, 290, "foot"));
  const std::vector<TableSpan> tables{{0, 100, 1, 150}, {1, 280, 1, 295}};
  const std::optional<PageSetup> setup = band_setup();
  auto marks = [&](std::size_t page, const std::optional<PageSetup>& s) {
    std::string out;
    const auto lines = page_lines(LayoutInput{doc, tables, s}, page, kInf);
    for (const auto& line : *lines) out += line.in_table ? "T" : "-";
    return out;
  };
  EXPECT_EQ(marks(0, kNoSetup), "-T");
  EXPECT_EQ(marks(1, kNoSetup), "T-T");
  EXPECT_EQ(marks(1, setup), "T--");  // the foot lies outside the text band
}

TEST(PageTrim, BleedOutsideTheFrameAndAroundIt) {
  PageSetup setup = band_setup();
  setup.bleed = PageBleed{3.175f, false};
  const double bleed = mm_to_pt(3.175f);
  // The engine lays a page out at its trim even with bleed: the trim is the page.
  const Document trim = compile_fixture("#set page(width: 200pt, height: 300pt, margin: 0pt, bleed: 3.175mm)\nx\n#pagebreak()\ny\n");
  for (std::size_t page : {0u, 1u}) {
    const PageBox box = page_trim(trim, page, setup);
    EXPECT_NEAR(box.x0, 0, 1e-9);
    EXPECT_NEAR(box.y0, 0, 1e-9);
    EXPECT_NEAR(box.x1, 200, 1e-3);
  }
  // A page laid out as trim and bleeds: the top and outside bleed, not the inside.
  const Document wide = compile_fixture(fmt::format("#set page(width: {}pt, height: {}pt)\nx\n#pagebreak()\ny\n",
                                                    200 + bleed, 300 + 2 * bleed));
  EXPECT_NEAR(page_trim(wide, 0, setup).x0, 0, 1e-6);
  EXPECT_NEAR(page_trim(wide, 0, setup).y0, bleed, 1e-6);
  EXPECT_NEAR(page_trim(wide, 1, setup).x0, bleed, 1e-6);
  EXPECT_NEAR(page_trim(wide, 1, setup).x1, bleed + 200, 1e-3);
  setup.bleed->inside = true;
  EXPECT_NEAR(page_trim(wide, 0, setup).x0, 0, 1e-6);  // no longer trim and bleeds: the page itself
  EXPECT_NEAR(page_trim(wide, 0, kNoSetup).y0, 0, 1e-9);
}

TEST(PageEndWord, BandCountsFromTheTrimWithBleed) {
  // A folio 2 mm below the text block: with the band shifted by a bleed width it would be the
  // last line; counted from the trim it lies outside.
  PageSetup setup = band_setup();
  setup.bleed = PageBleed{3.175f, false};
  const double folio = 280 + mm_to_pt(2);
  const Document doc = compile_fixture("#set page(width: 200pt, height: 300pt, margin: 0pt, bleed: 3.175mm)\n"
                                       "#set text(top-edge: \"baseline\", bottom-edge: \"baseline\", size: 10pt)\n" +
                                       placed_text(20, 279, "ordin" + kShy) + placed_text(100, folio, "12"));
  const std::optional<PageSetup> with_bleed = setup;
  EXPECT_EQ(page_end_word(LayoutInput{doc, kNoTables, with_bleed}, 0), (PageEndWord{"ordin", 5}));
  EXPECT_EQ(page_end_word(LayoutInput{doc, kNoTables, kNoSetup}, 0), std::nullopt);
}

TEST(LocatedElements, ElementsWithoutPositionAreLeftOut) {
  const std::vector<LabelHit> hits{{"1", true, 0, 1, 2}, {"2", false, 0, 0, 0}, {"3", true, 4, 0, 9}};
  const auto found = located_elements(hits);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].element.value, "1");
  EXPECT_EQ(found[1].element.value, "3");
  EXPECT_EQ(found[1].page, 4u);
}

}  // namespace
}  // namespace marrowleaf::typeset
