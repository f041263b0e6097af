// Heading words, number words, Roman numerals, scene breaks, word sets, line tests, warning
// equality and picture names.
#include "import/heading.h"

#include <gtest/gtest.h>

#include "import/line_tests.h"
#include "import/pictures.h"
#include "import/warning.h"

namespace marrowleaf::import {
namespace {

using model::SectionKind;
using std::nullopt;
using std::optional;
using std::string;

// An input and its expected split. A title of nullopt means the heading held only a number, as in
// "Kapitel 3"; the empty heading instead keeps an empty title.
struct HeadingCase {
  string text;
  optional<string> title;
  optional<std::uint32_t> number;
  SectionKind kind;
};

TEST(ClassifyHeading, Cases) {
  const HeadingCase cases[] = {
      {"Prologue:", "Prologue:", nullopt, SectionKind::Prologue},
      {"ÜBER DIE AUTORIN", "ÜBER DIE AUTORIN", nullopt, SectionKind::AboutTheAuthor},
      {"Über\u00A0die Autorin", "Über\u00A0die Autorin", nullopt, SectionKind::AboutTheAuthor},
      {"Also by the same author", "Also by the same author", nullopt, SectionKind::AlsoBy},
      {"Von demselben Autor erschienen", "Von demselben Autor erschienen", nullopt, SectionKind::AlsoBy},
      {"Chapter 1: The Crossing", "The Crossing", 1, SectionKind::Chapter},
      {"CHAPTER TWENTY-ONE", nullopt, 21, SectionKind::Chapter},
      {"Kapitel 3", nullopt, 3, SectionKind::Chapter},
      {"Part Two – Home", "Home", 2, SectionKind::Part},
      {"Book IV", nullopt, 4, SectionKind::Part},
      {"Chapter IIII", "Chapter IIII", nullopt, SectionKind::Chapter},
      {"Zweites Kapitel", nullopt, 2, SectionKind::Chapter},
      {"Zweiter Teil: Heimkehr", "Heimkehr", 2, SectionKind::Part},
      {"Einundzwanzigstes Kapitel", "Einundzwanzigstes Kapitel", nullopt, SectionKind::Chapter},
      {"12.", nullopt, 12, SectionKind::Chapter},
      {"3) Return", "Return", 3, SectionKind::Chapter},
      {"7 – Night", "Night", 7, SectionKind::Chapter},
      {"1 The Beginning", "1 The Beginning", nullopt, SectionKind::Chapter},
      {"Chapter  1", "Chapter  1", nullopt, SectionKind::Chapter},
      {"IV.", nullopt, 4, SectionKind::Chapter},
      {"Epi\u00ADlog", "Epilog", nullopt, SectionKind::Epilogue},
      {"Danksagung.", "Danksagung.", nullopt, SectionKind::Acknowledgments},
      {"Inhalt", "Inhalt", nullopt, SectionKind::TableOfContents},
      {"The Road", "The Road", nullopt, SectionKind::Chapter},
      // Long texts: a kind word only when the text is no more, a prefix at any length.
      {"Prologue" + std::string(60, '.'), "Prologue" + std::string(60, '.'), nullopt, SectionKind::Prologue},
      {"Prologue of a long story that goes on and on for many words", "Prologue of a long story that goes on and on for many words", nullopt, SectionKind::Chapter},
      {"Also by Anna Berg: the whole list of the earlier novels here", "Also by Anna Berg: the whole list of the earlier novels here", nullopt, SectionKind::AlsoBy},
      {"", "", nullopt, SectionKind::Chapter},
  };
  for (const auto& c : cases) {
    HeadingInfo info = classify_heading(c.text);
    EXPECT_EQ(info.title, c.title) << c.text;
    EXPECT_EQ(info.number, c.number) << c.text;
    EXPECT_EQ(info.kind, c.kind) << c.text;
  }
}

TEST(NumberWords, Cases) {
  // Digits may start with zeros, but 1000 is refused, and the words for zero are not numbers
  // although "0" is. Roman numerals must be all upper or all lower case, so "Iv" fails. German
  // compounds put the unit first and need its short form: "einundzwanzig" is 21, "einsundzwanzig"
  // is nothing.
  const std::pair<string, optional<std::uint32_t>> cases[] = {
      {"0", 0},          {"007", 7},          {"1000", nullopt},  {"iv", 4},          {"IV", 4},
      {"Iv", nullopt},   {"CCCC", 400},       {"IC", nullopt},    {"VX", nullopt},    {"Twelve", 12},
      {"ninety-nine", 99}, {"twenty-", nullopt}, {"zero", nullopt}, {"null", nullopt}, {"Fünf", 5},
      {"einundzwanzig", 21}, {"neunundneunzig", 99}, {"einsundzwanzig", nullopt}, {"dreißig", 30},
      {"elf", 11},       {"word", nullopt},
  };
  for (const auto& [word, value] : cases) EXPECT_EQ(parse_number_word(word), value) << word;
  // An ordinal needs its ending, as in "erste", "dritter" or "zwanzigstes"; the bare stem "erst"
  // is also an ordinary word and is refused.
  EXPECT_EQ(parse_german_ordinal("erste"), 1u);
  EXPECT_EQ(parse_german_ordinal("zwanzigstes"), 20u);
  EXPECT_EQ(parse_german_ordinal("dritter"), 3u);
  EXPECT_EQ(parse_german_ordinal("einundzwanzigste"), nullopt);
  EXPECT_EQ(parse_german_ordinal("erst"), nullopt);
  // XC is 90 and IX is 9, which makes 99. D is not accepted as a numeral, which is why 400 appears
  // above as CCCC.
  EXPECT_EQ(parse_roman("XCIX"), 99u);
  EXPECT_EQ(parse_roman("D"), nullopt);
  EXPECT_EQ(parse_roman(""), nullopt);
}

TEST(SceneBreakLine, Cases) {
  // Some signs, such as "⁂" or "#", count alone, while a single hyphen or long dash does not.
  // Letters count only as three equal, spaced groups, so "xxx" and "x o x" fail. Twelve asterisks
  // still pass and thirteen do not.
  const std::pair<string, bool> cases[] = {
      {"***", true},       {"* * *", true},  {"  #  ", true},      {"-", false},         {"--", true},
      {"—", false},        {"⁂", true},      {"x x x", true},      {"X X X", true},      {"o o o", true},
      {"xx xx xx", true},  {"xxx", false},   {"x o x", false},     {"*************", false},
      {"************", true}, {"", false},   {"   ", false},       {"* a *", false},     {"❦", true},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(is_scene_break_line(line), expected) << line;
}

TEST(WordSets, Membership) {
  for (const char* w : {"für", "in", "memoriam", "by", "von"}) EXPECT_TRUE(is_line_opener_word(w)) << w;
  EXPECT_TRUE(is_line_opener_word("to"));
  // The lookup takes exact words, so the caller must strip spaces first.
  EXPECT_FALSE(is_line_opener_word("by "));
  for (const char* w : {"chapter", "kapitel", "chap", "twenty", "zwölf", "jänner", "rights", "www", "the", "ende"}) {
    EXPECT_TRUE(is_structure_word(w)) << w;
  }
  for (const char* w : {"h", "a.m.", "&", "river"}) EXPECT_FALSE(is_structure_word(w)) << w;
}

TEST(LineTests, DedicationDashEndMark) {
  for (const char* t : {"TO MY PARENTS", "Für Zizu", "In Memoriam Max", "Dedicated to the reader", "fuer dich"}) {
    EXPECT_TRUE(is_dedication_line(t)) << t;
  }
  // The opening word must stand alone and have text after it: "to" has nothing to dedicate, and
  // "toward" merely begins with the same letters. Case is ignored, but a leading space is not.
  for (const char* t : {"to", "toward", "form", "Tomorrow", " to me"}) EXPECT_FALSE(is_dedication_line(t)) << t;

  // A run of different dashes is removed as one, together with the spaces after it. The result is
  // nullopt when nothing follows the dash or when the line does not begin with it, even if only a
  // space comes first.
  EXPECT_EQ(starts_with_dash("-–— X"), std::optional<std::string_view>("X"));
  EXPECT_EQ(starts_with_dash("— Rodido"), std::optional<std::string_view>("Rodido"));
  EXPECT_EQ(starts_with_dash("--- Anon."), std::optional<std::string_view>("Anon."));
  EXPECT_EQ(starts_with_dash("\u2015Bar"), std::optional<std::string_view>("Bar"));
  EXPECT_EQ(starts_with_dash("- "), nullopt);
  EXPECT_EQ(starts_with_dash("—"), nullopt);
  EXPECT_EQ(starts_with_dash(" — Rodido"), nullopt);
  EXPECT_EQ(starts_with_dash("x — y"), nullopt);

  using W = std::vector<string>;
  EXPECT_TRUE(is_end_mark(W{"end"}));
  EXPECT_TRUE(is_end_mark(W{"das", "ende"}));
  EXPECT_TRUE(is_end_mark(W{"the", "end"}));
  // The whole list must match, so an end mark with more words after it is ordinary text.
  EXPECT_FALSE(is_end_mark(W{"the", "end", "of"}));
  EXPECT_FALSE(is_end_mark(W{"ende", "gut"}));
  EXPECT_FALSE(is_end_mark(W{"fine"}));
  // Words must already be in lower case; lower_words, checked below, prepares them from a line.
  EXPECT_FALSE(is_end_mark(W{"End"}));
  EXPECT_FALSE(is_end_mark(W{}));
  EXPECT_EQ(lower_words("The  END"), (W{"the", "end"}));
}

TEST(Warnings, TagsDetailsAndErrors) {
  EXPECT_EQ(warning_kind_tag(WarningKind::NoTitle), "no-title");
  EXPECT_EQ(warning_kind_tag(WarningKind::ImagePositionDropped), "image-position-dropped");
  EXPECT_EQ(warning_kind_tag(WarningKind::AlternativeFormatSkipped), "alternative-format-skipped");
  EXPECT_EQ(warning_kind_name(WarningKind::FrontMatterKeyIgnored), "FrontMatterKeyIgnored");
  EXPECT_TRUE(warning_detail_eq(nullopt, nullopt));
  EXPECT_FALSE(warning_detail_eq(WarningDetail{ImageDetail{}}, nullopt));
  // A detail without a value differs from one holding an empty string.
  EXPECT_FALSE(warning_detail_eq(WarningDetail{ImageDetail{}}, WarningDetail{ImageDetail{""}}));
  EXPECT_TRUE(warning_detail_eq(WarningDetail{FootnoteDetail{"a"}}, WarningDetail{FootnoteDetail{"a"}}));
  // Equal text is not enough: the two details must also be of the same type.
  EXPECT_FALSE(warning_detail_eq(WarningDetail{FootnoteDetail{"a"}}, WarningDetail{FenceDetail{"a"}}));
  SceneBreaksDetail ab{{{1, "a"}, {2, "b"}}}, ba{{{2, "b"}, {1, "a"}}};
  // The entries are compared in order, so the same two in reverse are different.
  EXPECT_FALSE(warning_detail_eq(WarningDetail{ab}, WarningDetail{ba}));
  EXPECT_TRUE(warning_detail_eq(WarningDetail{ab}, WarningDetail{ab}));
  EXPECT_EQ(import_error_message(ImportError::empty()), "the file is empty");
  EXPECT_EQ(import_error_message(ImportError::not_docx("it has no main document part")),
            "this is not a Word document (.docx): it has no main document part");
}

TEST(PictureNames, UniqueNames) {
  std::vector<model::Asset> existing;
  // Only the last path part counts, after a slash or a backslash. The extension comes from the
  // second argument, so ".jpeg" turns into ".jpg". In the stem a space, a dot or a letter such as
  // "ä" becomes an underscore.
  EXPECT_EQ(unique_image_name("pics/My Photo.final.png", "png", existing), "My_Photo_final.png");
  EXPECT_EQ(unique_image_name("C:\\x\\ä-b.jpeg", "jpg", existing), "_-b.jpg");
  // With nothing before the extension the stem falls back to "image".
  EXPECT_EQ(unique_image_name("dir/.png", "png", existing), "image.png");
  // With "a.png" and "a-2.png" both taken, the next free suffix is 3.
  existing.push_back(model::Asset{"a.png", "image/png", "", {}, {}, {}});
  existing.push_back(model::Asset{"a-2.png", "image/png", "", {}, {}, {}});
  EXPECT_EQ(unique_image_name("other/a.png", "png", existing), "a-3.png");
}

}  // namespace
}  // namespace marrowleaf::import
