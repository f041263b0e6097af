// Front matter in both forms, its warnings, words, and the language guess.
#include "markdown/front_matter.h"

#include <gtest/gtest.h>

namespace marrowleaf::import::markdown {
namespace {

using std::string;
using std::vector;

FrontMatter parse(const vector<string>& text_lines) {
  // The static copy keeps the text of the lines alive after the function returns, until the next
  // call replaces it.
  static vector<string> keep;
  keep = text_lines;
  Lines lines(keep.begin(), keep.end());
  return parse_front_matter(lines);
}

TEST(FrontMatter, BlockForm) {
  // The quotes keep the comma in "Bob, Two" from splitting the list, so two authors come out
  // rather than three. The body starts at 5 because body_start counts lines from zero and the two
  // delimiters and three keys take 0 to 4.
  FrontMatter fm = parse({"---", "title: The Book", "author: [Ann One, \"Bob, Two\"]", "lang: de", "---", "Body"});
  EXPECT_EQ(fm.metadata.title, "The Book");
  EXPECT_EQ(fm.metadata.authors, (vector<string>{"Ann One", "Bob, Two"}));
  EXPECT_EQ(fm.metadata.lang, "de");
  EXPECT_TRUE(fm.language_given);
  EXPECT_EQ(fm.body_start, 5u);
  EXPECT_TRUE(fm.warnings.empty());

  // Three dots close a block as well as three dashes do, and the spaces around a list item are
  // dropped.
  fm = parse({"---", "author:", "  - Ann", "  -   Bob  ", "...", "x"});
  EXPECT_EQ(fm.metadata.authors, (vector<string>{"Ann", "Bob"}));
  // Without brackets a comma does not split, so "Ann, Bob" stays one author. A repeated author key
  // adds to the list instead of replacing it.
  fm = parse({"---", "author: Ann, Bob", "author: Cy", "---"});
  EXPECT_EQ(fm.metadata.authors, (vector<string>{"Ann, Bob", "Cy"}));
}

TEST(FrontMatter, Scalars) {
  // A doubled single quote stands for one quote, and a hash starts a remark only after a space, so
  // "C#sharp" survives whole. Text after a closing quote is dropped, while an unclosed quote or a
  // final backslash simply disappears.
  const std::pair<string, string> cases[] = {
      {"'It''s'", "It's"},          {"\"Say \\\"hi\\\"\"", "Say \"hi\""}, {"Plain # remark", "Plain"},
      {"C#sharp", "C#sharp"},       {"'open", "open"},                    {"\"a\\nb\" rest", "a\nb"},
      {"  ", ""},                   {"\"end\\", "end"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(scalar_value(in), out) << in;
  // A colon separates key and value here only when a space follows, so a time of day is not a key.
  // For the same reason "a:b: c" splits at its second colon.
  EXPECT_FALSE(split_key_value("time 12:30"));
  EXPECT_FALSE(split_key_value("- item: x"));
  EXPECT_EQ(split_key_value("\"Title\": x")->first, "Title");
  EXPECT_EQ(split_key_value("a:b: c")->first, "a:b");
  // A key of 61 characters is refused, which keeps long prose with a colon in it from passing as a
  // key.
  EXPECT_FALSE(split_key_value(string(61, 'k') + ": v"));
}

TEST(FrontMatter, BlockTextsAndContinuations) {
  // The bar keeps line breaks and the angle bracket folds them into spaces; both drop the indent.
  // An indented line after a plain value continues it, joined by one space.
  FrontMatter fm = parse({"---", "dedication: |", "  For Ann,", "  and Bob", "title: >", "  Long", "  Title", "subtitle: A",
                          "  continued", "---"});
  EXPECT_EQ(fm.dedication, std::optional<string>("For Ann,\nand Bob"));
  EXPECT_EQ(fm.metadata.title, "Long Title");
  EXPECT_EQ(fm.metadata.subtitle, std::optional<string>("A continued"));
}

TEST(FrontMatter, ValueForms) {
  struct Case {
    vector<string> entry;  // lines between the delimiters
    string title;
    vector<string> authors;
    std::optional<string> dedication;
  };
  // An empty list item is skipped and an unclosed bracket still gives its items. The same bar
  // block differs by field: "One", a blank line and "Two" become "One Two" as a title, but keep
  // both line breaks as a dedication. In a folded dedication two blank lines leave a single break.
  const Case cases[] = {
      {{"author: [Ann, , 'Bob, Jr']"}, "", {"Ann", "Bob, Jr"}, {}},
      {{"author: [Ann, Bob"}, "", {"Ann", "Bob"}, {}},
      {{"author: []", "title: x"}, "x", {}, {}},
      {{"author:", "  - Ann", "    Smith", "  # a note", "  -", "  - 'Cy'"}, "", {"Ann Smith", "Cy"}, {}},
      {{"author:", "- Ann", "- Bob"}, "", {"Ann", "Bob"}, {}},
      {{"title: [A, B]"}, "A, B", {}, {}},
      {{"title: 'A' trailing"}, "A", {}, {}},
      {{"title: |", "  One", "", "  Two"}, "One Two", {}, {}},
      {{"dedication: |", "  One", "", "  Two"}, "", {}, "One\n\nTwo"},
      {{"dedication: >", "  One", "  more", "", "", "  Two"}, "", {}, "One more\nTwo"},
      {{"title:", "  Plain", "  words"}, "Plain words", {}, {}},
  };
  for (const Case& c : cases) {
    vector<string> lines{"---"};
    lines.insert(lines.end(), c.entry.begin(), c.entry.end());
    lines.push_back("---");
    FrontMatter fm = parse(lines);
    EXPECT_EQ(fm.metadata.title, c.title) << c.entry[0];
    EXPECT_EQ(fm.metadata.authors, c.authors) << c.entry[0];
    EXPECT_EQ(fm.dedication, c.dedication) << c.entry[0];
    // Even the loosely written values, such as the list without its closing bracket, must be read
    // without a warning.
    EXPECT_TRUE(fm.warnings.empty()) << c.entry[0];
  }
}

TEST(FrontMatter, Warnings) {
  FrontMatter fm = parse({"---", "Title: Kept", "authors: X", "series: Y", "publisher:", "  name: Z", "author:",
                          "  - name: W", "just words", "# a comment", "lang:", "---"});
  EXPECT_EQ(fm.metadata.title, "Kept");
  EXPECT_EQ(fm.metadata.lang, "en");
  EXPECT_FALSE(fm.language_given);
  ASSERT_EQ(fm.warnings.size(), 5u);
  EXPECT_EQ(fm.warnings[0].location, 3u);
  EXPECT_EQ(fm.warnings[0].message,
            "Marrowleaf does not read the front-matter key `authors`, so it was left out of the book. It reads title, "
            "subtitle, author, lang, publisher, copyright (or rights) and dedication.");
  EXPECT_EQ(fm.warnings[0].detail, std::optional<WarningDetail>(FrontMatterKeyDetail{"authors"}));
  EXPECT_EQ(fm.warnings[1].location, 4u);
  EXPECT_EQ(fm.warnings[2].location, 5u);
  EXPECT_EQ(fm.warnings[2].message,
            "The front-matter value of `publisher` could not be read (Marrowleaf reads text and lists of text), so it "
            "was left out. Enter it in the book's details.");
  EXPECT_EQ(fm.warnings[3].location, 7u);
  EXPECT_EQ(fm.warnings[3].detail, std::optional<WarningDetail>(FrontMatterKeyDetail{"author"}));
  EXPECT_EQ(fm.warnings[4].location, 9u);
  EXPECT_EQ(fm.warnings[4].message, "Line 9 of the front matter is not `key: value`, so it was left out of the book.");
  // A line with no key has nothing to name, so its warning carries no detail.
  EXPECT_FALSE(fm.warnings[4].detail);
  for (const auto& w : fm.warnings) {
    EXPECT_EQ(w.kind, WarningKind::FrontMatterKeyIgnored);
    EXPECT_FALSE(w.section);
  }
}

TEST(FrontMatter, NotABlock) {
  for (const vector<string>& lines : vector<vector<string>>{
           {"---", "", "title: x", "---"}, {"---", "no key here", "---"}, {"---", "title: x"}, {"---", "---"}}) {
    FrontMatter fm = parse(lines);
    EXPECT_EQ(fm.body_start, 0u);
    EXPECT_EQ(fm.metadata.title, "");
  }
}

TEST(FrontMatter, BareForm) {
  // Without delimiters quotes stay part of the value and the colon needs no space after it. The
  // form ends at the blank line, which is index 3 and already counts as body.
  FrontMatter fm = parse({"Title: \"Quoted\"", "Author:Ann", "author: Bob", "", "Text"});
  EXPECT_EQ(fm.metadata.title, "\"Quoted\"");
  EXPECT_EQ(fm.metadata.authors, (vector<string>{"Ann", "Bob"}));
  EXPECT_EQ(fm.body_start, 3u);
  EXPECT_TRUE(fm.warnings.empty());
  // The first line must hold a known key; otherwise a chapter heading with a colon would be
  // swallowed.
  fm = parse({"Chapter 1: Start", "text"});
  EXPECT_EQ(fm.body_start, 0u);
  // With no blank line or body, body_start equals the number of lines.
  fm = parse({"title: a", "lang: de"});
  EXPECT_EQ(fm.body_start, 2u);
  EXPECT_TRUE(fm.language_given);
}

TEST(Words, SplitAndKeys) {
  EXPECT_EQ(split_words("  a\u00A0b\tc\n"), (vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(split_words(" \u2003 ").empty());
  EXPECT_EQ(front_matter_key(" RIGHTS "), FrontMatterField::Copyright);
  EXPECT_EQ(front_matter_key("Language"), FrontMatterField::Lang);
  EXPECT_EQ(front_matter_key("authors"), FrontMatterField::Unknown);
  EXPECT_EQ(front_matter_key(""), FrontMatterField::Unknown);
}

std::optional<string> guess(const string& text) {
  vector<std::string_view> lines{text};
  return guess_language(lines);
}

string repeat(const string& word, int n) {
  string s;
  for (int i = 0; i < n; ++i) s += word + " ";
  return s;
}

TEST(LanguageGuess, Cases) {
  EXPECT_EQ(guess(repeat("the", 9)), std::nullopt);
  EXPECT_EQ(guess(repeat("the", 10)), std::optional<string>("en"));
  // Ten English hits against five German ones are not enough, but eleven are: the winner needs
  // more than twice the other's count, and at least ten hits.
  EXPECT_EQ(guess(repeat("The", 5) + repeat("THE", 5) + repeat("und", 5)), std::nullopt);
  EXPECT_EQ(guess(repeat("the", 11) + repeat("und", 5)), std::optional<string>("en"));
  EXPECT_EQ(guess(repeat("Nicht", 10)), std::optional<string>("de"));
  EXPECT_EQ(guess(repeat("don't", 20)), std::nullopt);
  EXPECT_EQ(guess(repeat("Ist", 10) + repeat("is", 3)), std::optional<string>("de"));
  // Both results fit a window of 3000 words. After 3000 fillers no "the" is counted; after 2990
  // exactly ten are, which just meets the minimum.
  EXPECT_EQ(guess(repeat("word", 3000) + repeat("the", 20)), std::nullopt);
  EXPECT_EQ(guess(repeat("word", 2990) + repeat("the", 20)), std::optional<string>("en"));
}

}  // namespace
}  // namespace marrowleaf::import::markdown
