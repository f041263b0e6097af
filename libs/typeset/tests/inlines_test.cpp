// Tests of the inline writer: markup per inline kind, string literals, word joiners before em
// dashes, the author's soft hyphens in the three modes, the strict walk over the real patterns,
// protected page-end words and soft hyphens in wrapped text.
#include "typeset/inline_markup.h"

#include <gtest/gtest.h>

#include "model/json_text.h"
#include "support/generate_support.h"

namespace marrowleaf::typeset {
namespace {

namespace json = model::json;
using namespace testing;
using model::Inline;

const std::string kSoft = "\xC2\xAD";
const std::string kJoiner = "\xE2\x81\xA0";
const std::string kEmDash = "\xE2\x80\x94";
// The soft hyphen and the word joiner as the writer sets them: pieces the engine does not shape,
// the joiner after a sliver of space that keeps it from joining the word before it.
const std::string kSoftPiece = "#text(hyphenate: false, \"\\u{ad}\")";
const std::string kJoinerPiece = "#h(0.01pt)#text(hyphenate: false, \"" + kJoiner + "\")";

json::Object json_object(const std::string& text) {
  auto v = json::parse(text);
  return v && v->is_object() ? v->as_object() : json::Object{};
}

TEST(InlineMarkup, TextRunsAndKinds) {
  MainWriter w = context_of(book_with("en"));
  const struct {
    std::vector<Inline> runs;
    std::string markup;
  } cases[] = {
      {{text("a *b* _c_ #d")}, "#\"a *b* _c_ #d\""},
      {{text("q\"\\\tx\ny")}, "#\"q\xE2\x80\x9D\\\\ x\\ny\""},
      {{text("")}, "#\"\""},
      {{}, ""},
      {{emph({text("e")}), Inline::Strong{{text("s")}}, Inline::SmallCaps{{text("c")}}},
       "#emph[#\"e\"]#strong[#\"s\"]#smallcaps[#\"c\"]"},
      {{Inline::Redacted{{text("x")}}}, "#highlight(fill: black)[#text(fill: black)[#\"x\"]]"},
      {{Inline::Superscript{{text("2")}}, Inline::Subscript{{text("3")}}}, "#super[#\"2\"]#sub[#\"3\"]"},
      {{Inline::Link{"https://x/\"", {text("l")}}}, "#link(\"https://x/%22\")[#\"l\"]"},
      {{Inline::Link{" MAILTO:ann@example.org", {text("m")}}}, "#link(\"mailto:ann@example.org\")[#\"m\"]"},
      // Only the schemes the e-book links: the others keep their text and lose the link.
      {{Inline::Link{"javascript:alert(1)", {text("j")}}}, "#\"j\""},
      {{Inline::Link{"file:///etc/passwd", {emph({text("f")})}}}, "#emph[#\"f\"]"},
      {{Inline::Link{"data:text/html,<b>x</b>", {text("d")}}}, "#\"d\""},
      {{Inline::Link{"chapter-2", {text("c")}}}, "#\"c\""},
      {{text("a"), Inline::LineBreak{}, text("\"b\"")}, "#\"a\"#linebreak()#\"\xE2\x80\x9C" "b\xE2\x80\x9D\""},
      {{Inline::Footnote{{paragraph("one"), paragraph("two")}}}, "#footnote[#\"one\"#parbreak()#\"two\"]"},
      // A note's mark is glued to a word that touches it, in whatever type, without joining it;
      // after a space or a digit it needs nothing.
      {{text("Wort"), Inline::Footnote{{paragraph("n")}}, text(" und")},
       "#\"Wort\"" + kJoinerPiece + "#footnote[#\"n\"]#\" und\""},
      {{emph({text("Wort")}), Inline::Footnote{{paragraph("n")}}, Inline::Strong{{text("s")}}},
       "#emph[#\"Wort\"]" + kJoinerPiece + "#footnote[#\"n\"]" + kJoinerPiece + "#strong[#\"s\"]"},
      {{text("Wort "), Inline::Footnote{{paragraph("n")}}, text("1984"), Inline::Footnote{{paragraph("m")}}},
       "#\"Wort \"#footnote[#\"n\"]#\"1984\"#footnote[#\"m\"]"},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_markup(w, c.runs), c.markup);
}

TEST(InlineMarkup, WordJoinerBeforeEmDashes) {
  MainWriter w = context_of(book_with("en"));
  const struct {
    std::string in, out;
  } cases[] = {
      {"a" + kEmDash + "b", "#\"a\"" + kJoinerPiece + "#\"" + kEmDash + "b\""},
      {"a " + kEmDash + " b", "#\"a\xC2\xA0" + kEmDash + " b\""},  // after a (no-break) space
      {kEmDash + "a", kJoinerPiece + "#\"" + kEmDash + "a\""},
      {"a" + kJoiner + kEmDash, "#\"a" + kJoiner + kEmDash + "\""},  // the manuscript's own
      {"a" + kEmDash + kEmDash, "#\"a\"" + kJoinerPiece + "#\"" + kEmDash + "\"" + kJoinerPiece + "#\"" + kEmDash + "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_markup(w, {text(c.in)}), c.out) << c.in;
  // In a long paragraph the joiner stays in the literal (a piece more costs the engine there),
  // and a break put in before the dash stays before its joiner.
  w.in_long_paragraph = true;
  EXPECT_EQ(inline_markup(w, {text("a" + kEmDash + "b")}), "#\"a" + kJoiner + kEmDash + "b\"");
  const std::string run_on(66, 'x');
  const std::string broken = inline_markup(w, {text(run_on + kEmDash + "b")});
  EXPECT_TRUE(broken.ends_with("#box()#\"xx" + kJoiner + kEmDash + "b\"")) << broken;
}

TEST(InlineMarkup, AuthorsSoftHyphensByMode) {
  const struct {
    const char* mode;
    std::string markup;
  } cases[] = {
      {"off", "#\"Ein Wunderland\""},
      {"own", "#\"Ein Wun\"" + kSoftPiece + "#\"derland\""},
      {"normal", "#\"Ein \"#text(hyphenate: false, \"Wun\")" + kSoftPiece + "#text(hyphenate: false, \"derland\")"},
  };
  for (const auto& c : cases) {
    MainWriter w = context_of(book_with("en", json_object(std::string(R"({"hyphenation": ")") + c.mode + "\"}")));
    EXPECT_EQ(inline_markup(w, {text("Ein Wun" + kSoft + "derland")}), c.markup) << c.mode;
  }
}

TEST(NoHyphenRanges, StrictWalkOverRealPatterns) {
  // German with four letters before a break: "Auf-fahrts-stra-ße" blocks the first break
  // (widened over the ff ligature) and the last one (fewer than three letters after it).
  MainWriter de = context_of(book_with("de", json_object(R"({"hyphen-left": 4})")));
  ASSERT_TRUE(de.strict_hyphen_lang);
  EXPECT_EQ(inline_markup(de, {text("Auffahrtsstraße")}),
            "#\"Au\"#text(hyphenate: false, \"ffa\")#\"hrtsstra\"#text(hyphenate: false, \"ße\")");
  // A word without an allowed break is kept whole; the author's own breaks keep the word whole.
  MainWriter de_default = context_of(book_with("de"));
  EXPECT_EQ(inline_markup(de_default, {text("Zizu")}), "#text(hyphenate: false, \"Zizu\")");
  EXPECT_EQ(no_hyphen_ranges(de_default, "ab Wun" + kSoft + "der"), (std::vector<ByteRange>{{3, 11}}));
  // A word made of runs in other type is walked as one word: the break between "Haus" and
  // "tür" leaves four letters before it, and the first letter after it is blocked.
  MainWriter left5 = context_of(book_with("de", json_object(R"({"hyphen-left": 5})")));
  EXPECT_EQ(inline_markup(left5, {text("Haus"), Inline::Strong{{text("t\xC3\xBCr")}}, text("schl\xC3\xBCssel")}),
            "#\"Haus\"#strong[#text(hyphenate: false, \"t\")#\"\xC3\xBCr\"]#\"schl\xC3\xBCssel\"");
  // English: the engine's own minimums (2, 3) match the defaults, so nothing is blocked.
  MainWriter en = context_of(book_with("en"));
  EXPECT_FALSE(en.strict_hyphen_lang);
  EXPECT_TRUE(no_hyphen_ranges(en, "hyphenation offering").empty());

  // Every break the patterns give that would leave fewer letters than asked lies in a range.
  MainWriter strict = context_of(book_with("en", json_object(R"({"hyphen-left": 4, "hyphen-right": 4})")));
  const std::string words = "hyphenation considerable extraordinarily unbelievable information";
  const auto ranges = no_hyphen_ranges(strict, words);
  for (const auto& [start, end] : word_ranges(words)) {
    const std::string word = words.substr(start, end - start);
    for (std::size_t b : syllable_breaks(*strict.strict_hyphen_lang, word)) {
      if (b >= 4 && word.size() - b >= 4) continue;
      const std::size_t at = start + b;
      EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [&](const ByteRange& r) { return r.first <= at && at < r.second; }))
          << word << " at " << b;
    }
  }
  for (std::size_t i = 1; i < ranges.size(); ++i) EXPECT_GT(ranges[i].first, ranges[i - 1].second);
}

// A word broken at the foot of a page is kept whole in later passes: the ending's letters
// begin the word and the text before it ends with the rest of the ending.
TEST(NoHyphenRanges, ProtectedPageEndWords) {
  const std::string line = "She said the hyphenation was odd";
  const struct {
    PageEndWord ending;
    std::string text;
    std::vector<ByteRange> ranges;
  } cases[] = {
      {{"said the hyph", 4}, line, {{13, 24}}},
      {{"said the hyph", 4}, "hyphenation again", {{0, 11}}},          // the run holds none of the rest
      {{"xsaid the hyph", 4}, "the hyphenation", {{4, 15}}},           // as much of the rest as it holds
      {{"told the hyph", 4}, line, {}},                                // other words before it
      {{"said the hyphenation", 11}, line, {}},                        // no longer than the fragment
      {{"the hyph", 0}, line, {}},
      {{"hy", 5}, line, {}},
  };
  for (const auto& c : cases) {
    MainWriter w = context_of(book_with("en"), {c.ending});
    EXPECT_EQ(no_hyphen_ranges(w, c.text), c.ranges) << c.ending.context << " / " << c.text;
  }
  MainWriter two = context_of(book_with("en"), {{"said the hyph", 4}, {"the hyphenation was o", 1}});
  EXPECT_EQ(inline_markup(two, {text(line)}),
            "#\"She said the \"#text(hyphenate: false, \"hyphenation\")#\" was \"#text(hyphenate: false, \"odd\")");
  // A word made of runs in other type is kept whole in all of them.
  MainWriter styled = context_of(book_with("de"), {{"mit vier unglei", 6}});
  EXPECT_EQ(inline_markup(styled, {text("mit vier "), emph({text("un")}), text("gleichen Teilen")}),
            "#\"mit vier \"#emph[#text(hyphenate: false, \"un\")]#text(hyphenate: false, \"gleichen\")#\" Teilen\"");
}

TEST(InlineMarkup, SoftHyphensOnlyInWrappedText) {
  MainWriter w = context_of(book_with("de"));
  const std::vector<Inline> runs{text("Donaudampfschifffahrt"), Inline::Link{"https://u", {text("Donaudampfschifffahrt")}}};
  EXPECT_EQ(inline_markup(w, runs), "#\"Donaudampfschifffahrt\"#link(\"https://u\")[#\"Donaudampfschifffahrt\"]");
  w.in_wrapped_text = true;
  const std::string wrapped = inline_markup(w, runs);
  // The wrap package's places to cut stand in the literal as soft hyphens (it takes them out).
  EXPECT_EQ(wrapped, "#\"Do\\u{ad}nau\\u{ad}dampf\\u{ad}schiff\\u{ad}fahrt\"#link(\"https://u\")[#\"Donaudampfschifffahrt\"]");
  EXPECT_TRUE(w.in_wrapped_text);
  // With more letters asked after a break than "keit" leaves, the last break goes and the
  // ending is set without hyphenation.
  MainWriter right5 = context_of(book_with("de", json_object(R"({"hyphen-right": 5})")));
  right5.in_wrapped_text = true;
  EXPECT_EQ(inline_markup(right5, {text("Wunderbarkeit")}),
            "#\"Wun\\u{ad}der\\u{ad}bar\"#text(hyphenate: false, \"keit\")");
}

TEST(InlineMarkup, FootnoteRestoresTheFlags) {
  MainWriter w = context_of(book_with("en"));
  w.in_wrapped_text = true;
  w.follows_display = true;
  const std::string markup = inline_markup(w, {Inline::Footnote{{paragraph("a"), model::Block::SceneBreak{}}}});
  EXPECT_EQ(markup, "#footnote[#\"a\"#parbreak()#scene-break()\n\n]");
  EXPECT_TRUE(w.in_wrapped_text);
  EXPECT_TRUE(w.follows_display);
  EXPECT_EQ(w.container_depth, 0u);
}

TEST(PrepareText, GermanSpacesAndQuotes) {
  const MainWriter de = context_of(book_with("de"));
  EXPECT_EQ(prepare_text(de, "\"5 kg\""), "\xE2\x80\x9E" "5\xC2\xA0kg\xE2\x80\x9C");
  EXPECT_EQ(strip_soft_hyphens(HyphenationMode::Off, "a" + kSoft + kSoft + "b"), "ab");
  EXPECT_EQ(strip_soft_hyphens(HyphenationMode::Own, "a" + kSoft + "b"), "a" + kSoft + "b");
}

}  // namespace
}  // namespace marrowleaf::typeset
