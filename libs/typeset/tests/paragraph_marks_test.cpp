// Page-end words kept whole in their place: the paragraph marks, the occurrence chosen by its
// letter offset, and the emergency breaks of text that offers none.
#include "generate/paragraph_marks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "generate/blocks.h"
#include "generate/emergency_breaks.h"
#include "generate/flow.h"
#include "support/generate_support.h"
#include "typeset/geometry.h"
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
      {"longer than half a ragged line, within three quarters", WordPlace{1, 14, 15, true}, 1, "#\"information the \""},
      {"longer than three quarters of a ragged line", WordPlace{1, 14, 14, true}, 0, ""},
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
  // A word made of runs in other type is found, and kept whole, across its runs.
  const std::string across = marked({paragraph({Inline::Text{"the "}, emph({Inline::Text{"in"}}), Inline::Text{"formation"}})},
                                    {PageEndWord{"the infor", 5, WordPlace{0, 3, 60}}});
  EXPECT_NE(across.find("#emph[#text(hyphenate: false, \"in\")]#text(hyphenate: false, \"formation\")"), std::string::npos)
      << across;
}

TEST(ParagraphMarks, AParagraphCitingANoteKeepsItsWordsInsideItsOwnBlock) {
  // A paragraph that cites a note stands in a block of its own in every pass, so that keeping
  // one of its words whole is an edit inside the block: put round it only then, the block would
  // be new source round the note, and the engine would lay out every later page run again.
  Inline::Footnote note;
  note.blocks.push_back(paragraph("Note."));
  const std::vector<Block> blocks = {paragraph({Inline::Text{"the information"}, Inline{note}}),
                                     paragraph("the information")};
  const std::string relief = "#set par(justification-limits: (tracking: (min: -0.01em, max: 0.02em)))\n";
  const std::string first = marked(blocks, {});
  const std::string cited = "#metadata(0)<vellar-paragraph>#[#\"the information\"";
  ASSERT_EQ(first.find(cited), 0u) << first;
  EXPECT_NE(first.find("]]\n\n#metadata(1)<vellar-paragraph>#\"the information\"\n\n"), std::string::npos) << first;
  const struct {
    const char* name;
    std::size_t paragraph;
    std::string begins;  // how the kept paragraph's markup begins after its mark
  } cases[] = {
      {"citing a note: the relief inside the block", 0, "#[" + relief + "#\"the \"#text(hyphenate: false"},
      {"citing none: the relief round the paragraph", 1, "#[" + relief + "#\"the \"#text(hyphenate: false"},
  };
  for (const auto& c : cases) {
    const std::string out = marked(blocks, {PageEndWord{"the infor", 5, WordPlace{c.paragraph, 4, 60}}});
    const std::string mark = "#metadata(" + std::to_string(c.paragraph) + ")<vellar-paragraph>";
    EXPECT_NE(out.find(mark + c.begins), std::string::npos) << c.name << "\n" << out;
    // Only the kept paragraph changes, and the note's own markup stays as the first pass wrote it.
    const std::size_t note_at = first.find("#footnote[");
    EXPECT_NE(out.find(first.substr(note_at, first.find("]]", note_at) - note_at)), std::string::npos) << c.name;
    EXPECT_EQ(count_of(out, "#[") - count_of(first, "#["), c.paragraph == 0 ? 0u : 1u) << c.name << "\n" << out;
  }
}

TEST(ParagraphMarks, TextBesideAPictureKeepsItsPageEndWordsWhole) {
  // The text wrapped round a picture is a body's text like any other: its paragraphs carry marks
  // and keep their page-end words whole. The walk may count the caption (44 letters) between a
  // paragraph's mark and the word, or not, by where the page ends.
  Block::Image picture;
  picture.asset = "p.png";
  picture.placement = model::Placement::Beside;
  picture.caption = std::vector<Inline>{Inline::Text{"A map of the pass in the first light of a winter morning"}};
  const std::vector<Block> wrapped = {paragraph("One."), paragraph("the information and the information")};
  const std::string whole = "#text(hyphenate: false, \"information\")";
  const struct {
    const char* name;
    std::uint64_t letters_before;
    std::string before;  // the text before the word kept whole
  } cases[] = {
      {"counted as the text holds it", 3, "#\"the \""},
      {"counted with the caption", 3 + 44, "#\"the \""},
      {"the later one, counted with the caption", 20 + 44, " and the \""},
  };
  for (const auto& c : cases) {
    MainWriter w = context_of(book_with("en"), {PageEndWord{"the infor", 5, WordPlace{1, c.letters_before, 60}}});
    w.paragraph_marks = true;
    w.current_block = BlockPlace{0, 0};
    EXPECT_EQ(write_beside_picture(w, picture, wrapped, false), 2u);
    EXPECT_EQ(count_of(w.out, "<vellar-paragraph>"), 2u) << c.name << "\n" << w.out;
    EXPECT_EQ(count_of(w.out, whole), 1u) << c.name << "\n" << w.out;
    EXPECT_NE(w.out.find(c.before + whole), std::string::npos) << c.name << "\n" << w.out;
    // The relief goes round the picture block, not round the paragraph, where a set rule would
    // hide its words from the wrap package's cut.
    EXPECT_EQ(w.out.find("#[#set par("), 0u) << c.name << "\n" << w.out;
    EXPECT_EQ(count_of(w.out, "#set par("), 1u) << c.name << "\n" << w.out;
    EXPECT_EQ(w.out.substr(w.out.size() - 4), "]]\n\n") << c.name << "\n" << w.out;
  }
}

// A flow piece that owns its text.
struct Piece {
  std::string text;
  std::vector<std::size_t> hyphen_breaks;
  bool written = true;
};

TEST(EmergencyBreaks, StretchesWithoutABreakGetThem) {
  const std::string nbsp = "\xC2\xA0";
  const std::string long_word(70, 'a'), half(40, 'h');
  std::string joined;  // twelve words of five letters joined by no-break spaces
  for (int i = 0; i < 12; ++i) joined += (i ? nbsp : "") + std::string(5, 'b');
  std::vector<std::size_t> every_ten;
  for (std::size_t i = 10; i < 70; i += 10) every_ten.push_back(i);
  const struct {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<std::vector<std::size_t>> breaks;  // per written piece; none: the flow needs none
    std::uint64_t longest = 0;
    std::uint64_t limit = kLongestUnbroken;
    std::uint64_t carried = 0;
  } cases[] = {
      {"ordinary words", {{"a few ordinary words, hyphen-ated and dashed\xE2\x80\x94there", {}, true}}, {}},
      {"a word of 64 letters", {{std::string(64, 'a'), {}, true}}, {}},
      {"a word of 70 letters: every fourth", {{long_word, {}, true}},
       {{4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68}}, 70},
      {"hyphenation breaks it", {{long_word, every_ten, true}}, {}},
      {"hyphenation leaves a part too long", {{long_word, {5}, true}},
       {{9, 13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61, 65, 69}}, 65},
      {"joined by no-break spaces: after each", {{joined, {}, true}}, {{7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77}}, 71},
      {"a word of two runs", {{half, {}, true}, {half, {}, true}},
       {{4, 8, 12, 16, 20, 24, 28, 32, 36}, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36}}, 80},
      {"a line break between them", {{half, {}, true}, {"\n", {}, false}, {half, {}, true}}, {}},
      {"a note's mark keeps to them; a break before it goes to the run before",
       {{half, {}, true}, {std::string(kFlowMark), {}, false}, {half, {}, true}},
       {{4, 8, 12, 16, 20, 24, 28, 32, 36, 40}, {3, 7, 11, 15, 19, 23, 27, 31, 35, 39}}, 81},
      // A narrow line holds fewer characters: a stretch longer than it gets breaks.
      {"a stretch of 40 in a line of 30", {{half, {}, true}}, {{4, 8, 12, 16, 20, 24, 28, 32, 36}}, 40, 30},
      {"words of 25 joined by a no-break space in a line of 30",
       {{std::string(25, 'a') + nbsp + std::string(25, 'b'), {}, true}}, {{27}}, 51, 30},
      // A long paragraph set as pieces may be cut inside a stretch: the piece after the cut goes
      // on with it, counted once with its whole length.
      {"the stretch the piece before ended in goes on", {{long_word + " end", {}, true}},
       {{4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68}}, 170, 64, 100},
      {"it goes on a little", {{"tail end", {}, true}}, {}, 104, 64, 100},
  };
  for (const auto& c : cases) {
    std::vector<FlowPiece> flow;
    for (const Piece& p : c.pieces) flow.push_back(FlowPiece{p.text, p.hyphen_breaks, p.written});
    const ForcedBreaks out = forced_breaks(flow, c.limit, c.carried);
    EXPECT_EQ(out.stretches, c.carried > 0 || c.breaks.empty() ? 0u : 1u) << c.name;
    if (c.breaks.empty()) {
      for (const auto& at : out.at) EXPECT_TRUE(at.empty()) << c.name;
    } else {
      EXPECT_EQ(out.at, c.breaks) << c.name;
    }
    if (c.longest > 0) EXPECT_EQ(out.longest, c.longest) << c.name;
  }
  // The stretch a text ends in is handed on to the text after it.
  const std::string run_on = "words " + long_word;
  EXPECT_EQ(forced_breaks({FlowPiece{run_on, {}, true}}).open_end, 70u);
  EXPECT_EQ(forced_breaks({FlowPiece{long_word, {}, true}}, 64, 100).open_end, 170u);
  EXPECT_EQ(forced_breaks({FlowPiece{long_word + " end", {}, true}}).open_end, 3u);
}

// The markup of one paragraph's runs in a book of the language and design values.
struct Written {
  std::string markup;
  std::uint64_t stretches, longest;
};
Written written(const std::string& lang, model::json::Object params, const std::vector<Inline>& runs,
                bool in_columns = false) {
  MainWriter w = context_of(book_with(lang, std::move(params)));
  if (in_columns) {  // two columns on 12 x 19 cm
    w.in_columns_block = true;
    w.column_unbroken_limit =
        unbroken_limits(w.book_params, page_geometry(w.book_params, "classic", false, std::nullopt, 0, 120, 190)).column;
  }
  std::string markup = testing::inline_markup(w, runs);
  return {std::move(markup), w.emergency_breaks, w.longest_unbroken};
}

TEST(EmergencyBreaks, OnlyWhatNeitherSpacesNorHyphenationBreak) {
  const std::string zw = "\xE2\x80\x8B", nbsp = "\xC2\xA0", box = "#box()";
  const std::string compound = "Grundst\xC3\xBC" "cksverkehrsgenehmigungszust\xC3\xA4ndigkeits\xC3\xBC"
                               "bertragungsverordnung";  // 67 letters
  std::vector<Inline> joined, glued;                    // words of 400 pieces in other type
  for (int i = 0; i < 400; ++i) {
    if (i > 0) joined.push_back(Inline::Text{nbsp});
    joined.push_back(emph({Inline::Text{"xxxxx"}}));
    glued.push_back(emph({Inline::Text{"xxxxx"}}));
    glued.push_back(Inline::Text{"yy"});
  }
  const model::json::Object centred{{"text-align", model::json::Value("centred")}};
  // The compound before a note's mark, in emphasis, a link and strong type at its edges.
  const auto note = [] { return Inline::Footnote{{Block::Paragraph{{Inline::Text{"Eine Anmerkung."}}}}}; };
  const std::vector<Inline> marked = {
      Inline::Text{"Die " + compound}, note(), Inline::Text{" gilt. Die "}, emph({Inline::Text{compound}}), note(),
      Inline::Text{" und die "}, Inline::Link{"https://example.org", {Inline::Text{compound}}}, note(),
      Inline::Text{" und die Grundst\xC3\xBC" "cks"},
      Inline::Strong{{Inline::Text{"verkehrsgenehmigungszust\xC3\xA4ndigkeits\xC3\xBC" "bertragungsverordnung"}}}, note(),
      Inline::Text{"."}};
  std::string words_joined = "Then ";  // twelve words no hyphenation breaks, joined: 59 characters
  for (int i = 0; i < 12; ++i) words_joined += (i ? nbsp : "") + std::string("word");
  words_joined += " end.";
  const struct {
    const char* name;
    std::string lang;
    model::json::Object params;
    std::vector<Inline> runs;
    std::size_t boxes;  // 0: none at all; else at least this many
    std::uint64_t longest;
    bool in_columns = false;
  } cases[] = {
      {"a word of 200 letters", "en", {}, {Inline::Text{"A " + std::string(200, 'x') + " b"}}, 49, 200},
      {"a German compound of 67 letters is hyphenated", "de", {}, {Inline::Text{"Die " + compound + " gilt."}}, 0, 0},
      {"the same compound across runs", "de", {}, {Inline::Text{"Die Grundst\xC3\xBC" "cks"}, emph({Inline::Text{
           "verkehrsgenehmigungszust\xC3\xA4ndigkeits"}}), Inline::Text{"\xC3\xBC" "bertragungsverordnung gilt."}}, 0, 0},
      {"in a centred book nothing hyphenates it", "de", centred, {Inline::Text{"Die " + compound + " gilt."}}, 16, 67},
      {"a number holds no hyphenation", "en", {}, {Inline::Text{std::string(80, '7')}}, 19, 80},
      {"400 emphasised pieces joined by no-break spaces", "en", {}, joined, 399, 2399},
      {"400 emphasised pieces glued to plain ones", "en", {}, glued, 1, 2800},
      {"the compound before a note's mark is hyphenated", "de", {}, marked, 0, 0},
      {"words joined by no-break spaces fit a line", "en", {}, {Inline::Text{words_joined}}, 0, 0},
      {"in a column they are longer than its line", "en", {}, {Inline::Text{words_joined}}, 11, 59, true},
  };
  for (const auto& c : cases) {
    const Written out = written(c.lang, c.params, c.runs, c.in_columns);
    EXPECT_EQ(count_of(out.markup, zw), 0u) << c.name;
    if (c.boxes == 0) {
      EXPECT_EQ(count_of(out.markup, box), 0u) << c.name << "\n" << out.markup;
      EXPECT_EQ(out.stretches, 0u) << c.name;
      continue;
    }
    EXPECT_GE(count_of(out.markup, box), c.boxes) << c.name << "\n" << out.markup;
    EXPECT_EQ(out.stretches, 1u) << c.name;
    EXPECT_EQ(out.longest, c.longest) << c.name;
  }
  // The breaks of a word made of runs stand inside the runs, in emphasis too.
  const std::string glued_out = written("en", {}, glued).markup;
  EXPECT_NE(glued_out.find("#emph[#box()"), std::string::npos);
  EXPECT_NE(glued_out.find("#\"y\"#box()#\"y\""), std::string::npos);
}

TEST(EmergencyBreaks, AStretchLongerThanItsLine) {
  // About the characters a line of the text block, and of a column, holds; at most 64.
  const struct {
    const char* name;
    model::json::Object params;
    float width, height;
    std::uint64_t line, column;
  } cases[] = {
      {"6 x 9 in", {}, 152.4f, 228.6f, 64, 34},
      {"12 x 19 cm", {}, 120, 190, 56, 26},
      {"12 x 19 cm, 9 pt, three columns", {{"body-size", model::json::Value(9)},
                                           {"text-column-count", model::json::Value("three")}}, 120, 190, 64, 20},
      {"12 x 19 cm, large print", {{"large-print", model::json::Value(true)}}, 120, 190, 38, 17},
  };
  for (const auto& c : cases) {
    const MainWriter w = context_of(book_with("en", c.params));
    const UnbrokenLimits limits =
        unbroken_limits(w.book_params, page_geometry(w.book_params, "classic", false, std::nullopt, 0, c.width, c.height));
    EXPECT_EQ(limits.line, c.line) << c.name;
    EXPECT_EQ(limits.column, c.column) << c.name;
  }
}

TEST(EmergencyBreaks, AnOpeningWhoseFirstWordRunsOnIsSetPlainly) {
  MainWriter w = context_of(book_with("en"));
  const std::string word(200, 'x');
  write_opening_paragraph(w, {Inline::Text{word + " end"}}, false);
  EXPECT_EQ(w.out.find("#opening-paragraph("), std::string::npos) << w.out;
  EXPECT_EQ(count_of(w.out, "#box()"), 49u) << w.out;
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
  // The pieces after the first start without indent, by one rule for all of them.
  EXPECT_EQ(count_of(out, "#set par(first-line-indent: 0em)"), 1u);
  const std::size_t pieces = count_of(out, "#parbreak()") + 1;
  EXPECT_EQ(pieces, 10u);  // 40,000 runs in pieces of about 4,096
  EXPECT_EQ(count_of(out, "#emph[#\"stressed\"]"), 10000u);
  EXPECT_EQ(count_of(out, "plain"), 10000u);
  EXPECT_EQ(count_of(out, "words"), 10000u);
  // Few runs stay one paragraph; the breaks put into a stretch without one count as runs, and
  // such a stretch is cut where its lines end without a hyphen anyway, every letter kept.
  std::vector<Inline> pieces_word;  // 80,000 letters in 40,000 runs (letters no markup holds)
  for (int i = 0; i < 20000; ++i) {
    pieces_word.push_back(emph({Inline::Text{"qq"}}));
    pieces_word.push_back(Inline::Text{"zz"});
  }
  std::string prose;
  while (prose.size() < 70000) prose += "words and more words ";
  const struct {
    const char* name;
    std::vector<Inline> runs;
    std::size_t pieces, letters;
    char letter;
  } cases[] = {
      {"prose of few runs", {Inline::Text{prose}}, 1, 0, 'q'},
      {"a word of 70,000 letters", {Inline::Text{std::string(70000, 'q') + " b"}}, 9, 70000, 'q'},
      {"a word of 40,000 runs", pieces_word, 25, 40000, 'q'},
  };
  for (const auto& c : cases) {
    const std::string markup = block_markup(w, {paragraph(c.runs)});
    EXPECT_EQ(count_of(markup, "#parbreak()") + 1, c.pieces) << c.name;
    if (c.letters > 0) EXPECT_EQ(static_cast<std::size_t>(std::count(markup.begin(), markup.end(), c.letter)), c.letters) << c.name;
  }
}

}  // namespace
}  // namespace marrowleaf::typeset
