// Page-end words kept whole in their place: the paragraph marks, the occurrence chosen by its
// letter offset, and the emergency breaks of text that offers none.
#include "generate/paragraph_marks.h"

#include <gtest/gtest.h>

#include "generate/blocks.h"
#include "generate/emergency_breaks.h"
#include "support/generate_support.h"
#include "typeset/inline_markup.h"

namespace marrowleaf::typeset {
namespace {

using model::Block;
using model::Inline;
using testing::block_markup;
using testing::book_with;
using testing::context_of;
using testing::emph;

Block paragraph(std::vector<Inline> runs) { return Block::Paragraph{std::move(runs)}; }
Block paragraph(const std::string& text) { return paragraph({Inline::Text{text}}); }

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The markup of section-body paragraphs with marks on, for these page-end words.
std::string marked(const std::vector<Block>& blocks, std::vector<PageEndWord> endings) {
  MainWriter w = context_of(book_with("en"), std::move(endings));
  w.paragraph_marks = true;
  w.current_block = BlockPlace{0, 0};
  return block_markup(w, blocks);
}

TEST(ParagraphMarks, EachBodyParagraphIsNumbered) {
  const std::string out = marked({paragraph("One."), paragraph({emph({Inline::Text{"Two"}})})}, {});
  EXPECT_EQ(out, "#metadata(0)<vellar-paragraph>#\"One.\"\n\n#metadata(1)<vellar-paragraph>#emph[#\"Two\"]\n\n");
  // A note's paragraphs are not the body's.
  Inline::Footnote note;
  note.blocks.push_back(paragraph("Note."));
  const std::string with_note = marked({paragraph({Inline::Text{"Text"}, Inline{note}})}, {});
  EXPECT_EQ(count_of(with_note, "<vellar-paragraph>"), 1u) << with_note;
  // No marks where no page-end pass can follow (a window, hyphenation off or own).
  MainWriter off = context_of(book_with("en", {{"hyphenation", model::json::Value("off")}}));
  off.current_block = BlockPlace{0, 0};
  EXPECT_EQ(count_of(block_markup(off, {paragraph("One.")}), "<vellar-paragraph>"), 0u);
}

TEST(ParagraphMarks, APageEndWordIsKeptWholeInItsPlaceOnly) {
  // Paragraph 1 holds "information" at letter offsets 0, 14 and 28 ("the" and "and" between).
  const std::vector<Block> blocks = {paragraph("information everywhere"),
                                     paragraph("information the information and information"),
                                     paragraph("information")};
  const std::string whole = "#text(hyphenate: false, \"information\")";
  // The paragraph that keeps a word whole may space its letters a little.
  const std::string relief = "#[#set par(justification-limits: (tracking: (min: -0.01em, max: 0.02em)))\n";
  const struct {
    const char* name;
    std::optional<WordPlace> place;
    std::size_t kept;    // occurrences set whole
    std::string after;   // the text before the one kept whole, when one is
  } cases[] = {
      {"its place", WordPlace{1, 14, 60}, 1, "#\"information the \""},
      {"a few letters off, the nearest", WordPlace{1, 25, 60}, 1, " and \""},
      {"too far from any", WordPlace{1, 60, 60}, 0, ""},
      {"another paragraph", WordPlace{2, 0, 60}, 1, "#metadata(2)<vellar-paragraph>" + relief},
      {"a paragraph without the word", WordPlace{7, 0, 60}, 0, ""},
      {"longer than half its line", WordPlace{1, 14, 21}, 0, ""},
      {"by text alone: wherever its line's end recurs", std::nullopt, 4, ""},
  };
  for (const auto& c : cases) {
    const std::string out = marked(blocks, {PageEndWord{"the infor", 5, c.place}});
    EXPECT_EQ(count_of(out, whole), c.kept) << c.name << "\n" << out;
    if (!c.after.empty()) EXPECT_NE(out.find(c.after + whole), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(count_of(out, relief), c.place && c.kept ? 1u : 0u) << c.name << "\n" << out;
  }
  // The letters are counted through emphasis, and a word that does not begin with the broken
  // letters is never the one.
  const std::string styled =
      marked({paragraph({emph({Inline::Text{"informal "}}), Inline::Text{"information"}})},
             {PageEndWord{"infor", 5, WordPlace{0, 8, 60}}});
  EXPECT_EQ(count_of(styled, whole), 1u) << styled;
  const std::string other = marked({paragraph("informal")}, {PageEndWord{"infor", 5, WordPlace{0, 0, 60}}});
  EXPECT_EQ(count_of(other, "hyphenate: false, \"informal\""), 1u) << other;
  const std::string unlike = marked({paragraph("uninformed")}, {PageEndWord{"infor", 5, WordPlace{0, 0, 60}}});
  EXPECT_EQ(count_of(unlike, "hyphenate: false"), 0u) << unlike;
}

TEST(EmergencyBreaks, RunsWithoutABreakGetThem) {
  const std::string zw = "\xE2\x80\x8B", nbsp = "\xC2\xA0";
  const std::string long_word(70, 'a');
  std::string joined;  // twelve words of five letters joined by no-break spaces
  for (int i = 0; i < 12; ++i) joined += (i ? nbsp : "") + std::string(5, 'b');
  const struct {
    const char* name;
    std::string text;
    std::size_t breaks;  // zero-width spaces put in; 0: the text is left as it is
  } cases[] = {
      {"ordinary words", "a few ordinary words, hyphen-ated and dashed\xE2\x80\x94there", 0},
      {"a word of 64 letters", std::string(64, 'a'), 0},
      {"a word of 70 letters: every fourth", long_word, 17},
      {"behind a space", "word " + long_word, 17},
      {"joined by no-break spaces: after each", joined, 11},
  };
  for (const auto& c : cases) {
    std::uint64_t longest = 0;
    const auto out = emergency_breaks(c.text, longest);
    if (c.breaks == 0) {
      EXPECT_FALSE(out.has_value()) << c.name;
      EXPECT_EQ(longest, 0u) << c.name;
      continue;
    }
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_EQ(count_of(*out, zw), c.breaks) << c.name << ": " << *out;
    std::string back = *out;
    for (std::size_t at; (at = back.find(zw)) != std::string::npos;) back.erase(at, zw.size());
    EXPECT_EQ(back, c.text) << c.name;
    EXPECT_GT(longest, kLongestUnbroken) << c.name;
  }
}

TEST(EmergencyBreaks, TheWriterBreaksALongWordAndALongLeadIn) {
  MainWriter w = context_of(book_with("en"));
  const std::string word(200, 'x');
  const std::string out = testing::inline_markup(w, {Inline::Text{"A " + word + " b"}});
  EXPECT_EQ(count_of(out, "\xE2\x80\x8B"), 49u) << out;
  EXPECT_EQ(w.emergency_breaks, 1u);
  EXPECT_EQ(w.longest_unbroken, 200u);
  // An opening whose first word runs on is set plainly, so that its word gets the breaks.
  w.out.clear();
  write_opening_paragraph(w, {Inline::Text{word + " end"}}, false);
  EXPECT_EQ(w.out.find("#opening-paragraph("), std::string::npos) << w.out;
  EXPECT_EQ(count_of(w.out, "\xE2\x80\x8B"), 49u) << w.out;
}

TEST(LongParagraphs, ManyRunsAreSetInPiecesJoinedAsOne) {
  // 10,000 emphasised words: more than two pieces' worth of runs, in more than 65,536 characters.
  std::vector<Inline> runs;
  for (int i = 0; i < 10000; ++i) {
    runs.push_back(Inline::Text{"plain words "});
    runs.push_back(emph({Inline::Text{"stressed"}}));
    runs.push_back(Inline::Text{" "});
  }
  MainWriter w = context_of(book_with("en"));
  const std::string out = block_markup(w, {paragraph(runs)});
  EXPECT_EQ(count_of(out, "#show: it => context { set par(spacing: par.leading); it }\n"), 1u);
  const std::size_t pieces = count_of(out, "#parbreak()#set par(first-line-indent: 0em)\n") + 1;
  EXPECT_EQ(pieces, 10u);  // 40,000 runs in pieces of about 4,096
  EXPECT_EQ(count_of(out, "#emph[#\"stressed\"]"), 10000u);
  EXPECT_EQ(count_of(out, "plain"), 10000u);
  EXPECT_EQ(count_of(out, "words"), 10000u);
  // Few runs stay one paragraph.
  const std::string plain = block_markup(w, {paragraph(std::string(70000, 'a') + " b")});
  EXPECT_EQ(count_of(plain, "#parbreak()"), 0u);
}

}  // namespace
}  // namespace marrowleaf::typeset
