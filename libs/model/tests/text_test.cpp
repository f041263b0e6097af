#include "model/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/code_points.h"

namespace marrowleaf::model {
namespace {

using testing::code_points;

struct SmartCase {
  const char* input;
  const char* expected;
};

void expect_smart(const QuoteStyle& style, const std::vector<SmartCase>& cases) {
  for (const SmartCase& c : cases) {
    QuoteState state;
    EXPECT_EQ(code_points(smart_punctuation(c.input, state, style)), code_points(c.expected))
        << "input: " << c.input;
  }
}

TEST(SmartPunctuation, DefaultStyle) {
  expect_smart(kQuotesDefault, {
      {"\"Hello,\" she said", "\u201CHello,\u201D she said"},
      {"It's", "It\u2019s"},
      {"the dogs' bone", "the dogs\u2019 bone"},
      {"'90s", "\u201990s"},
      {"in the '90s", "in the \u201990s"},
      {"the 1990's", "the 1990\u2019s"},
      {"'Hello,' she said", "\u2018Hello,\u2019 she said"},
      {"rock 'n' roll", "rock \u2018n\u2019 roll"},
      {"He said \"'Go!'\"", "He said \u201C\u202F\u2018Go!\u2019\u202F\u201D"},
      {"He came -- and went", "He came\u2014and went"},
      {"Wait---what?", "Wait\u2014what?"},
      {"a----b", "a\u2014-b"},
      {"A - B", "A - B"},
      {"Well...", "Well\u2026"},
      {"Stop....", "Stop\u2026."},
      {"A \u2013 B", "A\u00A0\u2013 B"},
      {"A \u2013B", "A \u2013B"},
      {"end \u2014", "end\u00A0\u2014"},
      // A soft hyphen is copied and is invisible to look-behind and look-ahead.
      {"dog\u00AD's", "dog\u00AD\u2019s"},
      // Inside a dash or an ellipsis it is skipped with the run it stands in.
      {"a-\u00AD-b", "a\u2014b"},
      {"a.\u00AD..", "a\u2026"},
      {"(\"x\")", "(\u201Cx\u201D)"},
      {"\u2014\"x\"", "\u2014\u201Cx\u201D"},
      // A double mark opens after the opening single mark; the mark after the closing double
      // closes the single quotation.
      {"'\"Go\"'", "\u2018\u202F\u201CGo\u201D\u202F\u2019"},
      // The flags decide whether a straight quote after a dash closes.
      {"\"No \u2014\"", "\u201CNo\u00A0\u2014\u201D"},
      // Typographic marks already in the input take the narrow space too.
      {"\u201C\u2018x\u2019\u201D", "\u201C\u202F\u2018x\u2019\u202F\u201D"},
  });
}

TEST(SmartPunctuation, GermanStyle) {
  expect_smart(kQuotesGerman, {
      {"\"Hallo\"", "\u201EHallo\u201C"},
      {"geht's", "geht\u2019s"},
      {"Er kam -- und ging", "Er kam\u00A0\u2013 und ging"},
      {"ja --, sagte er", "ja\u00A0\u2013, sagte er"},
      {"-- Ja.", "\u2013 Ja."},
      {"A - B", "A\u00A0\u2013 B"},
      {"A \u2013 B", "A\u00A0\u2013 B"},
      {"A \u2013B", "A \u2013B"},
      {"Er sagte --", "Er sagte\u00A0\u2013 "},
      {"\"Nein --\"", "\u201ENein\u00A0\u2013\u201C"},
      {"'so'", "\u201Aso\u2018"},
      {"'ja --'", "\u201Aja\u00A0\u2013\u2018"},
      {"a --- b", "a\u00A0\u2013 b"},
      {"  -- Ja", "\u2013 Ja"},
      // White space after the dashes, not only a closing mark, takes the place of the space.
      {"ja --\u00A0nein", "ja\u00A0\u2013\u00A0nein"},
      {"A -B", "A -B"},
  });
  expect_smart(kQuotesGermanGuillemets, {{"\"Hallo\"", "\u00BBHallo\u00AB"}});
}

TEST(SmartPunctuation, StateCarriesAcrossRuns) {
  // A closing double mark also closes a single quotation opened in an earlier run.
  QuoteState state;
  EXPECT_EQ(smart_punctuation("He said 'no", state, kQuotesDefault), "He said \u2018no");
  EXPECT_TRUE(state.in_single);
  EXPECT_FALSE(state.in_double);
  EXPECT_EQ(state.previous, U'o');
  EXPECT_EQ(smart_punctuation("\"", state, kQuotesDefault), "\u201D");
  EXPECT_FALSE(state.in_single);
  EXPECT_EQ(state.previous, U'\u201D');

  // A spaced dash at the end of a run keeps its space; the next run goes on unchanged.
  QuoteState german;
  EXPECT_EQ(code_points(smart_punctuation("Er sagte --", german, kQuotesGerman)),
            code_points("Er sagte\u00A0\u2013 "));
  EXPECT_EQ(german.previous, U' ');
  EXPECT_EQ(smart_punctuation("und ging", german, kQuotesGerman), "und ging");

  // A dash opening a later run of the paragraph, after text, still gets its no-break space.
  QuoteState later;
  later.previous = U'x';
  EXPECT_EQ(code_points(smart_punctuation("-- ja", later, kQuotesGerman)),
            code_points("\u00A0\u2013 ja"));
  // After a run that ended in white space it gets none.
  QuoteState after_space;
  after_space.previous = U' ';
  EXPECT_EQ(code_points(smart_punctuation("-- ja", after_space, kQuotesGerman)),
            code_points("\u2013 ja"));

  // The empty text and a text of soft hyphens leave the state as it was.
  QuoteState kept;
  kept.previous = U'a';
  kept.in_double = true;
  const QuoteState before = kept;
  EXPECT_EQ(smart_punctuation("", kept, kQuotesDefault), "");
  EXPECT_EQ(kept, before);
  EXPECT_EQ(smart_punctuation("\u00AD", kept, kQuotesDefault), "\u00AD");
  EXPECT_EQ(kept, before);

  // The narrow space looks back across runs too.
  QuoteState quoted;
  EXPECT_EQ(smart_punctuation("\"", quoted, kQuotesDefault), "\u201C");
  EXPECT_EQ(code_points(smart_punctuation("'Go'", quoted, kQuotesDefault)),
            code_points("\u202F\u2018Go\u2019"));
}

TEST(SmartPunctuation, IllFormedBytesPassThrough) {
  QuoteState state;
  EXPECT_EQ(smart_punctuation("a\xFF'b", state, kQuotesDefault), "a\xFF\u2019" "b");
}

TEST(ClosingPunctuation, FlagsDecideStraightQuotes) {
  for (char32_t c : std::u32string(U",.;:)]?! \u00A0\u3000")) {
    EXPECT_TRUE(is_closing_punctuation(false, false, c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : std::u32string(U"a(\u2019\u200B-")) {
    EXPECT_FALSE(is_closing_punctuation(true, true, c)) << static_cast<unsigned>(c);
  }
  EXPECT_FALSE(is_closing_punctuation(true, false, U'"'));
  EXPECT_TRUE(is_closing_punctuation(false, true, U'"'));
  EXPECT_FALSE(is_closing_punctuation(false, true, U'\''));
  EXPECT_TRUE(is_closing_punctuation(true, false, U'\''));
}

TEST(GermanNoBreakSpaces, AbbreviationsNumbersAndUnits) {
  const SmartCase cases[] = {
      {"z. B. 5 km", "z.\u00A0B. 5\u00A0km"},
      {"siehe S. 12, Nr. 3 und \u00A7 5", "siehe S.\u00A012, Nr.\u00A03\u00A0und \u00A7\u00A05"},
      {"10 Uhr", "10\u00A0Uhr"},
      {"10 %", "10 %"},
      {" 5 km", " 5\u00A0km"},
      {"i. d. R. o. \u00C4. u. \u00C4.", "i.\u00A0d.\u00A0R. o.\u00A0\u00C4. u.\u00A0\u00C4."},
      {"d. h., u. a., v. a., s. o., s. u., z. T.",
       "d.\u00A0h., u.\u00A0a., v.\u00A0a., s.\u00A0o., s.\u00A0u., z.\u00A0T."},
      {"Z. B. bleibt", "Z. B. bleibt"},
      {"S. x", "S. x"},
      {"5\t km", "5\t km"},
      {"Jahr 5 \u00E4ra", "Jahr 5\u00A0\u00E4ra"},
      {"Satz. B. folgt", "Satz.\u00A0B. folgt"},  // no test of word boundaries
      {"\u0663 km", "\u0663 km"},                // ASCII digits only
      {"", ""},
  };
  for (const SmartCase& c : cases) {
    EXPECT_EQ(code_points(german_no_break_spaces(c.input)), code_points(c.expected)) << c.input;
  }
}

TEST(TypographicText, GermanSpacesOnlyForExactlyDe) {
  QuoteState a;
  EXPECT_EQ(code_points(typographic_text("\"5 km\"", a, "de", kQuotesGerman)),
            code_points("\u201E5\u00A0km\u201C"));
  QuoteState b;
  EXPECT_EQ(code_points(typographic_text("\"5 km\"", b, "de-AT", kQuotesGerman)),
            code_points("\u201E5 km\u201C"));
  QuoteState c;
  EXPECT_EQ(typographic_text("5 km", c, "en", kQuotesDefault), "5 km");
}

TEST(LeadInSpan, InitialAndThreeWords) {
  struct Case {
    std::string text;
    std::optional<LeadInSpan> expected;
  };
  const std::string well = "\u201CWell, I never,\u201D she said";
  const Case cases[] = {
      {"Once upon a time", LeadInSpan{1, 11}},
      {well, LeadInSpan{4, std::string("\u201CWell, I never,\u201D").size()}},
      {"A dark night", LeadInSpan{1, 12}},
      {"Once upon a", LeadInSpan{1, 11}},
      {"...", std::nullopt},
      {"", std::nullopt},
      {" \u00BB 1984 was a year", LeadInSpan{5, 14}},
  };
  for (const Case& c : cases) EXPECT_EQ(lead_in_span(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace marrowleaf::model
