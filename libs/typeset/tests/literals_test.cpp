// Tests of the Typst literal writers, the equality of design values, word ranges, soft-hyphen
// insertion and the parameter file; and a round trip of string literals through the engine.
#include "typeset/literals.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "base/unicode.h"
#include "model/json_text.h"
#include "typeset/engine_base.h"
#include "typeset/engine_document.h"
#include "typeset/sources.h"
#include "typeset/world.h"

namespace marrowleaf::typeset {
namespace {

TEST(TypstString, EscapesOnlyWhatTypstStringsNeed) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"\r\n", "\"\\n\""},
      {"a\tb", "\"a b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"Haus\xC2\xADt\xC3\xBCr", "\"Haus\\u{ad}t\xC3\xBCr\""},
      {"*_#$<[@", "\"*_#$<[@\""},
      {"\x01\x7F", "\"\x01\x7F\""},
      {"\xC3\x82", "\"\xC3\x82\""},  // U+00C2, not the start of a soft hyphen
  };
  for (const auto& c : cases) EXPECT_EQ(typst_string(c.in), c.out) << c.in;
}

TEST(TypstArray, TrailingCommaForOneItem) {
  EXPECT_EQ(typst_array({}), "()");
  EXPECT_EQ(typst_array({"x"}), "(x,)");
  EXPECT_EQ(typst_array({"a", "b"}), "(a, b)");
}

TEST(NumberForms, PlainNeverTakesAnExponentFloatDoesAtTheEdges) {
  const struct {
    double value;
    std::string plain;
    std::string floating;
  } cases[] = {
      {12, "12", "12.0"},
      {0.5, "0.5", "0.5"},
      {-3, "-3", "-3.0"},
      {0, "0", "0.0"},
      {1e-4, "0.0001", "0.0001"},
      {0.00005, "0.00005", "5e-5"},
      {-2e-7, "-0.0000002", "-2e-7"},
      {1.5e-5, "0.000015", "1.5e-5"},
      {1e16, "10000000000000000", "1e16"},
      {9999999999999998, "9999999999999998", "9999999999999998.0"},
      {9007199254740992, "9007199254740992", "9007199254740992.0"},  // 2^53
      {1e20, "100000000000000000000", "1e20"},
      // Above 2^53 the shortest digits that read back, not the float's exact binary value.
      {1e23, "100000000000000000000000", "1e23"},
      {-1.5e300, "-15" + std::string(299, '0'), "-1.5e300"},
      {123456.789, "123456.789", "123456.789"},
      {5e-324, "0." + std::string(323, '0') + "5", "5e-324"},
      {-0.0, "-0", "-0.0"},
      {6.35f, "6.349999904632568", "6.349999904632568"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain_number(c.value), c.plain) << c.value;
    EXPECT_EQ(float_number(c.value), c.floating) << c.value;
  }
}

TEST(NumberForms, PlainFormReadsBackWithAtMostSeventeenDigitsAtAnyMagnitude) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 400; ++i) {
    const double value = std::ldexp(static_cast<double>(random() >> 11) / 9007199254740992.0 + 1.0,
                                    static_cast<int>(random() % 2000) - 1000);
    const std::string plain = plain_number(value);
    double back = 0;
    const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), back);
    ASSERT_EQ(res.ec, std::errc()) << plain;
    EXPECT_EQ(back, value) << plain;
    std::string digits;
    for (char c : plain) {
      if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits.push_back(c);
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    EXPECT_LE(digits.size(), 17u) << plain;
    EXPECT_EQ(plain.find('e'), std::string::npos) << plain;
  }
}

TEST(IntegerText, WholeRangeIncludingTheMostNegative) {
  EXPECT_EQ(integer_text(0), "0");
  EXPECT_EQ(integer_text(-7), "-7");
  EXPECT_EQ(integer_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(integer_text(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
}

StripItem text_item() {
  StripItem item;
  item.name = "Title";
  item.text = "Part \"One\"";
  return item;
}

TEST(TypstValue, EveryVariant) {
  StripItem sized = text_item();
  sized.size = 9;
  sized.colour = "#112233";
  StripItem picture;
  picture.kind = StripItem::Kind::Picture;
  picture.asset = "p.png";
  const struct {
    ParamValue value;
    std::string out;
  } cases[] = {
      {LengthValue{12, LengthUnit::Pt}, "12pt"},
      {LengthValue{1.5, LengthUnit::Em}, "1.5em"},
      {LengthValue{50, LengthUnit::Percent}, "50%"},
      {LengthValue{0.25, LengthUnit::Mm}, "0.25mm"},
      {NumberValue{2}, "2.0"},
      {NumberValue{0.00005}, "5e-5"},
      {NumberValue{1e16}, "1e16"},
      {IntegerValue{-4}, "-4"},
      {BoolValue{true}, "true"},
      {ChoiceValue{"low-high"}, "\"low-high\""},
      {ImageValue{}, "none"},
      {ImageValue{"a.png"}, "read(\"/assets/a.png\", encoding: none)"},
      {PicturesValue{}, "()"},
      {PicturesValue{{{"n", "a.png", true}}}, "((data: read(\"/assets/a.png\", encoding: none), default: true), )"},
      {StripItemsValue{{text_item()}},
       "((kind: \"text\", text: \"Part \\\"One\\\"\", direction: \"upright\", size: auto, face: \"body\", bold: false, "
       "italic: false, case: \"as-written\", colour: auto, align: \"centre\", lines: 2, tracking: 0.0em, overflow: "
       "\"shrink\"), )"},
      {StripItemsValue{{sized, picture}},
       "((kind: \"text\", text: \"Part \\\"One\\\"\", direction: \"upright\", size: 9.0pt, face: \"body\", bold: false, "
       "italic: false, case: \"as-written\", colour: rgb(\"#112233\"), align: \"centre\", lines: 2, tracking: 0.0em, "
       "overflow: \"shrink\"), (kind: \"picture\", data: read(\"/assets/p.png\", encoding: none)), )"},
      {ColourValue{"#aabbcc"}, "rgb(\"#aabbcc\")"},
      // A quote in a colour text stays inside its string literal.
      {ColourValue{"#a\"); panic(\""}, "rgb(\"#a\\\"); panic(\\\"\")"},
      {ColoursValue{{"#000000", "#ffffff"}}, "(rgb(\"#000000\"), rgb(\"#ffffff\"), )"},
      {ColoursValue{}, "()"},
  };
  for (const auto& c : cases) EXPECT_EQ(typst_value(c.value), c.out);
}

TEST(ParamValuesEqual, SameVariantAndContents) {
  StripItem a = text_item();
  StripItem b = text_item();
  b.asset = "ignored for text items";
  StripItem renamed = text_item();
  renamed.name = "Other";
  StripItem picture;
  picture.kind = StripItem::Kind::Picture;
  picture.asset = "p.png";
  StripItem picture_b = picture;
  picture_b.text = "ignored for picture items";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    ParamValue a, b;
    bool equal;
  } cases[] = {
      {LengthValue{10, LengthUnit::Pt}, LengthValue{10, LengthUnit::Mm}, false},
      {LengthValue{10, LengthUnit::Pt}, LengthValue{10, LengthUnit::Pt}, true},
      {LengthValue{nan, LengthUnit::Pt}, LengthValue{nan, LengthUnit::Pt}, false},
      {NumberValue{1}, IntegerValue{1}, false},
      {ImageValue{}, ImageValue{}, true},
      {ImageValue{}, ImageValue{"a"}, false},
      {ChoiceValue{"#fff"}, ColourValue{"#fff"}, false},
      {BoolValue{true}, BoolValue{true}, true},
      {StripItemsValue{{a}}, StripItemsValue{{b}}, true},
      {StripItemsValue{{a}}, StripItemsValue{{renamed}}, false},
      {StripItemsValue{{picture}}, StripItemsValue{{picture_b}}, true},
      {StripItemsValue{{a}}, StripItemsValue{{a, a}}, false},
      {PicturesValue{{{"n", "a", true}}}, PicturesValue{{{"n", "a", false}}}, false},
      {ColoursValue{{"#000000"}}, ColoursValue{{"#000000"}}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(param_values_equal(c.a, c.b), c.equal) << typst_value(c.a) << " vs " << typst_value(c.b);
  }
}

TEST(WordRanges, LettersAndSoftHyphens) {
  using R = std::vector<ByteRange>;
  const struct {
    std::string text;
    R ranges;
  } cases[] = {
      {"Haus-t\xC3\xBCr", R{{0, 4}, {5, 9}}},
      {"Ge\xC2\xADschich\xC2\xADte", R{{0, 14}}},
      {"Wort\xC2\xAD\xC2\xAD x", R{{0, 8}, {9, 10}}},  // trailing soft hyphens belong to the word
      {"\xC2\xAD" "ab", R{{2, 4}}},                     // but never start one
      {"123 456", R{}},
      {"it's 3rd", R{{0, 2}, {3, 4}, {6, 8}}},
      {"\xC2\xAA" "b", R{{0, 3}}},  // U+00AA is a letter
      {"", R{}},
  };
  for (const auto& c : cases) EXPECT_EQ(word_ranges(c.text), c.ranges) << c.text;
}

TEST(InsertSoftHyphens, AtCharacterStartsOnly) {
  const std::string sh = "\xC2\xAD";
  EXPECT_EQ(insert_soft_hyphens("Haus", 10, {}), "Haus");
  EXPECT_EQ(insert_soft_hyphens("Haus", 10, {10}), sh + "Haus");
  EXPECT_EQ(insert_soft_hyphens("Haus", 10, {12, 4, 99}), "Ha" + sh + "us");
  EXPECT_EQ(insert_soft_hyphens("t\xC3\xBCr", 0, {2, 3}), "t\xC3\xBC" + sh + "r");  // 2 is inside ü
}

TEST(ParamsFile, OpeningEntriesAndClose) {
  EXPECT_EQ(write_params_typ({}), "// Generated by vellar-typeset. Do not edit.\n#let params = (:)\n");
  const std::string text = write_params_typ({{"margins", LengthValue{100, LengthUnit::Percent}},
                                             {"we\"ird\\", ChoiceValue{"x"}},
                                             {"cover", ImageValue{}}});
  EXPECT_EQ(text,
            "// Generated by vellar-typeset. Do not edit.\n#let params = (\n  \"margins\": 100%,\n"
            "  \"we\\\"ird\\\\\": \"x\",\n  \"cover\": none,\n)\n");
  EXPECT_EQ(std::string(kGeneratedHeader).size() + std::string("#let params = (").size(), 60u);
}

TEST(InsertParamLine, FirstOpeningOnly) {
  const std::string params = write_params_typ({{"a", BoolValue{true}}});
  const std::string once = insert_param_line(params, kSectionHeadsLine);
  EXPECT_EQ(once, "// Generated by vellar-typeset. Do not edit.\n#let params = (\n  \"section-heads\": true,\n"
                  "  \"a\": true,\n)\n");
  EXPECT_EQ(insert_param_line(once, kNoWrapFloatLine).find("\"wrap-float\": false,\n  \"section-heads\""),
            once.find("\"section-heads\""));
  EXPECT_EQ(insert_param_line(write_params_typ({}), kSectionHeadsLine), write_params_typ({}));
  EXPECT_EQ(insert_param_line("x #let params = (\n #let params = (\n", "L"), "x L #let params = (\n");
}

// Random texts (every character class the writer treats specially, and others) survive a trip
// through a string literal, a compile and a label query.
TEST(TypstString, RoundTripThroughTheEngine) {
  std::mt19937 random(7);
  const char32_t alphabet[] = {'a', 'Z', ' ', '"', '\\', '\n', '\t', '#', '$', '*', '[', ']', '{', '}', '<', '/',
                               0x00AD, 0x00E4, 0x2014, 0x201E, 0x1F600, 0x0007};
  std::vector<std::string> texts;
  std::string main = "#set page(width: 100pt, height: 100pt)\n";
  for (int t = 0; t < 24; ++t) {
    std::string text;
    const int length = static_cast<int>(random() % 20);
    for (int i = 0; i < length; ++i) base::unicode::append_utf8(text, alphabet[random() % std::size(alphabet)]);
    main += "#metadata(" + typst_string(text) + ")<x>\n";
    texts.push_back(text);
  }
  BookWorld world(engine_base(), make_generated_sources(main, "#let params = (:)\n", ""), {});
  CompileOutcome out = compile_world(world);
  ASSERT_TRUE(out.document) << (out.diagnostics.empty() ? "" : out.diagnostics.front().message);
  const auto hits = out.document->query("x");
  ASSERT_EQ(hits.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // What the literal means: tabs read as spaces and carriage returns are gone.
    std::string expected;
    for (char c : texts[i]) {
      if (c == '\t') expected += ' ';
      else if (c != '\r') expected += c;
    }
    auto value = model::json::parse(hits[i].value);
    ASSERT_TRUE(value) << hits[i].value;
    ASSERT_TRUE(value->is_string()) << hits[i].value;
    EXPECT_EQ(value->as_string(), expected) << i;
  }
}

}  // namespace
}  // namespace marrowleaf::typeset
