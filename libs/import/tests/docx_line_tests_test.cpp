// The structure builder's pure tests: author, meta and capitals lines, quotation marks,
// datelines after a heading, part openings, paragraph lines and hand indents.
#include "docx/structure/tests.h"

#include <gtest/gtest.h>

#include "docx/inline_runs.h"

namespace marrowleaf::import::docx {
namespace {

// Stores the same string as a single run and as the flat text, so functions that read either one
// see the same paragraph.
ParagraphInfo record(const std::string& text) {
  ParagraphInfo p;
  p.item.runs.push_back(plain_text_item(text));
  p.text = text;
  return p;
}

TEST(DocxLineTests, AuthorLines) {
  struct Case {
    const char* text;
    // nullopt means the line is not an author line at all. Where the author is found, the leading
    // "by" or "von" is dropped in any case, and a final full stop stays, as in "J. R. Vezirid.".
    std::optional<std::string> author;
  } cases[] = {
      {"by Jane Smith", "Jane Smith"},       {"BY  Jane", "Jane"},
      {"von Zizu von Reror", "Zizu von Reror"}, {"By J. R. Vezirid.", "J. R. Vezirid."},
      {"by Jane & John", "Jane & John"},     {"by Jane and john", std::nullopt},
      {"by the river", std::nullopt},        {"by Jane Smith:", std::nullopt},
      {"by", std::nullopt},                  {"by\tJane", std::nullopt},
      {"Byron", std::nullopt},               {"by A B C D E F G H I", std::nullopt},
      {"by Ärger Über", "Ärger Über"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_author_line(c.text), c.author) << c.text;
  // The 61 letters form one word, so it is length that refuses this line. The nine single letters
  // in the table are refused although they are short.
  EXPECT_EQ(parse_author_line("by " + std::string(61, 'A')), std::nullopt);
}

TEST(DocxLineTests, MetaCapitalsQuotesAndWords) {
  struct Meta {
    const char* text;
    // The address rows fail one condition each: nothing before the @, no dot after it, or a space
    // before the dot. "Chapter 12" and "Printed 2020" show that a word with a number is not
    // enough.
    bool meta;
  } metas[] = {{"About 85,000 words", true}, {"ca. 320.000 Zeichen", true}, {"see www.example.org", true},
               {"a@b.c", true},              {"@b.c", false},              {"a@bc", false},
               {"a@b c.d", false},           {"ISBN 978-3-16-148410-0", true}, {"1234567", true},
               {"12345678 abcdefghijk", false}, {"3 Wörter", true},          {"Chapter 12", false},
               {"Printed 2020", false}};
  for (const Meta& c : metas) EXPECT_EQ(is_meta_line(c.text), c.meta) << c.text;
  struct Caps {
    const char* text;
    bool caps;
  } caps[] = {{"THE LONG ROAD", true}, {"ÜBER DEN FLUSS", true}, {"II", true}, {"R2-D2 RETURNS", true},
              {"A", false},            {"1984!", false},         {"NASA\u2019s", false}, {"The Road", false}};
  for (const Caps& c : caps) EXPECT_EQ(is_all_caps(c.text), c.caps) << c.text;
  struct Quote {
    const char* text;
    // U+00BB at either end marks the text as quoted, while U+00AB at both ends does not. A closing
    // question mark or ellipsis also refuses, and empty text passes.
    bool unquoted;
  } quotes[] = {{"", true},           {"\u00BBJa", false},  {"Ja\u00BB", false}, {"\u00ABJa\u00AB", true},
                {"Why?", false},      {"Wait\u2026", false}, {"\u201ESo\u201C", false}, {"Plain.", true}};
  for (const Quote& c : quotes) EXPECT_EQ(is_unquoted_statement(c.text), c.unquoted) << c.text;
  // Case and the amount of white space are ignored, but a hyphen does not separate words. Two
  // texts without words compare equal.
  EXPECT_TRUE(same_words("The  End", "the end"));
  EXPECT_FALSE(same_words("the end", "the-end"));
  EXPECT_TRUE(same_words("", " "));
  // The search starts at the given index, skips the space, lowers the case and stops at the
  // bracket. Full stops belong to the word, as the next line shows.
  EXPECT_EQ(word_after({U' ', U'u', U'h', U'r', U')', U',', U' ', U'x'}, 0), "uhr");
  EXPECT_EQ(word_after({U'a', U'.', U'm', U'.'}, 0), "a.m.");
  // A start index equal to the length is allowed and gives an empty word.
  EXPECT_EQ(word_after({U'a'}, 1), "");
}

TEST(DocxLineTests, DatelinesAfterAChapterHeading) {
  struct Case {
    const char* next;
    // A dotted time needs a unit: "9.30" could be a plain number, "9.30 Uhr" and "9.30 h" could
    // not. A bare year range is refused until a place follows it, and a month without a year is
    // refused too.
    bool dateline;
  } cases[] = {
      {"9:30", true},          {"9.30 Uhr", true},     {"9.30", false},      {"21.07.", true},
      {"3/4", true},           {"12 a.m.", true},      {"12 am", false},     {"Berlin, 1945", true},
      {"1945, Berlin", true},  {"\u2014 1945", true},  {"1914\u20131918", false}, {"1914\u20131918, Berlin", true},
      {"im März 1945", true},  {"Chapter 3", false},   {"Im März", false},   {"7 h", false},
      {"9.30 h", true},
  };
  for (const Case& c : cases) {
    std::vector<ParagraphInfo> records{record("Chapter 1"), record(c.next)};
    // Marks run parallel to records by index. Index 0 in the call below is the heading, and the
    // function judges the paragraph after it.
    std::vector<HeadingMark> marks{{kChapterMark, 0}, {}};
    EXPECT_EQ(followed_by_dateline(records, marks, 0), c.dateline) << c.next;
  }
  std::vector<ParagraphInfo> part{record("Part One"), record("9:30")};
  std::vector<HeadingMark> marks{{kChapterMark, 0}, {}};
  // "9:30" counted as a dateline after "Chapter 1" with the same marks, so the heading's own text
  // decides here.
  EXPECT_FALSE(followed_by_dateline(part, marks, 0));
}

TEST(DocxLineTests, PartOpenings) {
  // Builds records and marks side by side and asks about the first paragraph. The codes are
  // indexed by text position, so there must be at least as many codes as texts.
  auto run = [](std::vector<std::string> texts, std::vector<std::uint8_t> codes) {
    std::vector<ParagraphInfo> records;
    std::vector<HeadingMark> marks;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      records.push_back(record(texts[i]));
      marks.push_back({codes[i], 0});
    }
    return opens_part(records, marks, 0);
  };
  // A part title needs another marked heading after it. Plain text or the end of the records
  // refuses it.
  EXPECT_FALSE(run({"Part Two", "Text"}, {kChapterMark, kNoMark}));
  EXPECT_FALSE(run({"Part Two"}, {kChapterMark}));
  // The second chapter makes the difference: without "Chapter 2" the same sequence is accepted on
  // the next line.
  EXPECT_FALSE(run({"Part Two", "Chapter 1", "Chapter 2"}, {kChapterMark, kChapterMark, kChapterMark}));
  EXPECT_TRUE(run({"Part Two", "Chapter 1"}, {kChapterMark, kChapterMark}));
  EXPECT_TRUE(run({"Part Two", "Chapter 1", "Prologue", "Part Three"},
                  {kChapterMark, kChapterMark, kChapterMark, kChapterMark}));
  // The marks equal those of the accepted "Part Two" case, so the wording of the title matters as
  // well.
  EXPECT_FALSE(run({"Night", "Chapter 1"}, {kChapterMark, kChapterMark}));
}

TEST(DocxParagraphTests, LinesHeadingsVerseAndIndents) {
  ParagraphInfo two = record("");
  // Replaces the empty run that record() added. The flat text below has a space where the runs
  // have a break, so only the runs still show two lines.
  two.item.runs = {plain_text_item("Chapter 3"), plain_break(), plain_text_item("The Crossing")};
  two.text = "Chapter 3 The Crossing";
  EXPECT_EQ(paragraph_lines(two.item.runs), (std::vector<std::string>{"Chapter 3", "The Crossing"}));
  HeadingInfo h = heading_of_paragraph(two);
  // The number comes from the first line and the title from the second.
  EXPECT_EQ(h.number, 3u);
  EXPECT_EQ(h.title, "The Crossing");
  EXPECT_TRUE(is_heading_like(two));
  EXPECT_FALSE(is_heading_like(record(std::string(90, 'a'))));
  // A final full stop is accepted after a numeral but refuses the sentence below.
  EXPECT_TRUE(is_heading_like(record("IV.")));
  EXPECT_FALSE(is_heading_like(record("It ended.")));
  EXPECT_FALSE(is_heading_like(record("* * *")));
  const std::string line60(60, 'x');
  // Sixty characters a line is still verse. The next check adds one character to the first line
  // and the answer flips.
  EXPECT_TRUE(is_verse_like({plain_text_item(line60), plain_break(), plain_text_item(line60), plain_break(),
                             plain_text_item(line60)}));
  EXPECT_FALSE(is_verse_like({plain_text_item(line60 + "y"), plain_break(), plain_text_item(line60), plain_break(),
                              plain_text_item(line60)}));
  StoryItem verse;
  verse.runs = {plain_text_item("a")};
  verse.left = 1440;
  verse.style_left = 720;
  // The indent counts only what goes beyond the style: 1440 - 720 = 720. With left at 0 the
  // difference would be -720, and the result stops at 0.
  EXPECT_EQ(effective_indent(verse), 720u);
  verse.left = 0;
  EXPECT_EQ(effective_indent(verse), 0u);
  // Plain signed arithmetic on these extremes would overflow, which is undefined in C++. The
  // result has to stop at INT64_MAX instead.
  verse.left = INT64_MAX;
  verse.first_line = INT64_MAX;
  verse.style_left = INT64_MIN;
  EXPECT_EQ(effective_indent(verse), static_cast<std::uint64_t>(INT64_MAX));
}

TEST(DocxStructureRecords, FilingSceneBreakNotes) {
  StructureNotes notes;
  notes.description = "d";
  notes.pending = {{"w1", 10, 1}, {"w2", 12, 4}};
  file_scene_break_notes(notes, 3, 0);
  // ASSERT ends the test here if the record is absent, before the indexing below would read past
  // the end.
  ASSERT_EQ(notes.records.size(), 1u);
  EXPECT_EQ(notes.records[0].count, 2u);
  // Both pending notes went into one record, which keeps the location of the first, 10 and not 12.
  EXPECT_EQ(notes.records[0].location, 10u);
  notes.pending = {{"w3", 20, 0}};
  file_scene_break_notes(notes, 3, 5);
  EXPECT_EQ(notes.records[0].count, 3u);
  // The same second argument, 3, extends the existing record instead of adding one. The pending
  // position 0 filed with a third argument of 5 ends up as 5.
  EXPECT_EQ(notes.records[0].breaks.back(), (SceneBreakAt{5, "w3"}));
  notes.pending = {{"w4", 30, 2}};
  file_scene_break_notes(notes, 4, 0);
  ASSERT_EQ(notes.records.size(), 2u);
  EXPECT_EQ(notes.records[1].location, 30u);
  // Nothing was added to pending since the last call, so the unchanged number of records shows
  // that filing empties the list.
  file_scene_break_notes(notes, 5, 0);
  EXPECT_EQ(notes.records.size(), 2u);
}

}  // namespace
}  // namespace marrowleaf::import::docx
