// Tests of the main-file context (language, quotation marks, hyphenation by the engine's real
// patterns, switches) and of the section pieces: edge strips, opener pictures, splitting inline
// content and the literal lists.
#include "typeset/main_file.h"

#include <gtest/gtest.h>

#include "model/json_text.h"
#include "support/generate_support.h"

namespace marrowleaf::typeset {
namespace {

namespace json = model::json;
using namespace testing;
using model::Inline;

// Parses a case's JSON literal. Text that does not parse, or that holds another JSON type, comes
// back as an empty object, so a misspelt literal acts like "{}" and shows only through the values
// the case expects.
json::Object object(const std::string& text) {
  auto v = json::parse(text);
  return v && v->is_object() ? v->as_object() : json::Object{};
}

// The region is dropped and the case folded ("DE" gives "de"), and an underscore separates as well
// as a hyphen ("fr_FR" gives "fr"). An empty or malformed tag falls back to English. Quotation
// marks follow the language found; the guillemets parameter picks between the two German styles.
TEST(MainContext, LanguageAndQuotes) {
  const struct {
    std::string tag;
    std::string params;
    std::string lang;
    model::QuoteStyle quotes;
  } cases[] = {
      {"de-AT", "{}", "de", model::kQuotesGerman},
      {"DE", "{}", "de", model::kQuotesGerman},
      {"de-CH", R"({"german-quotes": "guillemets"})", "de", model::kQuotesGermanGuillemets},
      {"", "{}", "en", model::kQuotesDefault},
      {"not a tag", "{}", "en", model::kQuotesDefault},
      {"fr_FR", "{}", "fr", model::kQuotesDefault},
  };
  for (const auto& c : cases) {
    const MainWriter w = context_of(book_with(c.tag, object(c.params)));
    EXPECT_EQ(w.lang, c.lang) << c.tag;
    EXPECT_EQ(w.quote_style, c.quotes) << c.tag;
  }
}

// The engine's patterns keep 2 letters before and 3 after a break in English, 2 and 2 in
// German; the design's defaults ask for 2 and 3, so German books are strict by default.
TEST(MainContext, HyphenationByRealPatterns) {
  // A nullptr stands for an optional that must be empty. The strict language is set once a minimum
  // exceeds what the patterns keep: "en" with hyphen-left 3 passes the pattern's 2, while plain
  // "en" asks for exactly 2 and 3 and stays unset. Own and Off leave both languages empty. "haw"
  // finds no patterns, so both are empty there too, although the mode remains Automatic.
  const struct {
    std::string tag, params;
    HyphenationMode mode;
    const char* wrap;
    const char* strict;
    std::uint64_t left_min, right_min;
  } cases[] = {
      {"en", "{}", HyphenationMode::Automatic, "en", nullptr, 2, 3},
      {"en", R"({"hyphen-left": 3})", HyphenationMode::Automatic, "en", "en", 3, 3},
      {"en-GB", R"({"hyphenation": "sparing", "hyphen-right": 5})", HyphenationMode::Automatic, "en", "en", 2, 5},
      {"de", "{}", HyphenationMode::Automatic, "de", "de", 2, 3},
      {"en", R"({"hyphenation": "own", "hyphen-left": 5})", HyphenationMode::Own, nullptr, nullptr, 5, 3},
      {"de", R"({"hyphenation": "off"})", HyphenationMode::Off, nullptr, nullptr, 2, 3},
      {"haw", "{}", HyphenationMode::Automatic, nullptr, nullptr, 2, 3},
  };
  for (const auto& c : cases) {
    const MainWriter w = context_of(book_with(c.tag, object(c.params)));
    SCOPED_TRACE(c.tag + " " + c.params);
    EXPECT_EQ(w.hyphenation_mode, c.mode);
    EXPECT_EQ(w.wrap_hyphen_lang.has_value(), c.wrap != nullptr);
    if (c.wrap) EXPECT_EQ(w.wrap_hyphen_lang->code, c.wrap);
    EXPECT_EQ(w.strict_hyphen_lang.has_value(), c.strict != nullptr);
    // The minima are reported in each mode, even when no pattern language is set: "own" with
    // hyphen-left 5 still gives 5 and 3.
    EXPECT_EQ(w.hyphen_left_min, c.left_min);
    EXPECT_EQ(w.hyphen_right_min, c.right_min);
  }
  const auto en = pattern_language("en");
  const auto de = pattern_language("de");
  // Both results are dereferenced below, so the test has to stop here if either is missing.
  ASSERT_TRUE(en && de);
  EXPECT_EQ(std::make_pair(en->left, en->right), std::make_pair(std::size_t{2}, std::size_t{3}));
  EXPECT_EQ(std::make_pair(de->left, de->right), std::make_pair(std::size_t{2}, std::size_t{2}));
  // The lookup takes the lower-case two-letter code as it stands and folds nothing, so a tag such
  // as "DE" must be normalised before it gets here.
  EXPECT_FALSE(pattern_language("EN"));
  EXPECT_FALSE(pattern_language("eng"));
}

TEST(MainContext, DesignSwitches) {
  const MainWriter plain = context_of(book_with("en"));
  EXPECT_FALSE(plain.figure_float);
  EXPECT_TRUE(plain.keep_alignment);
  EXPECT_FALSE(plain.columns_all || plain.columns_under_subheadings || plain.strips_on || plain.chapter_strips);
  const MainWriter set = context_of(book_with(
      "en", object(R"({"figure-float": true, "keep-alignment": false, "text-columns": "all", "edge-strip": true})")));
  EXPECT_TRUE(set.figure_float);
  EXPECT_FALSE(set.keep_alignment);
  EXPECT_TRUE(set.columns_all);
  // chapter_strips reports the book's switch by itself, while strips_on also needs a section that
  // would show a strip.
  EXPECT_TRUE(set.chapter_strips);
  EXPECT_FALSE(set.strips_on);  // no chapter to show it
}

model::Section styled_section(model::SectionKind kind, const std::string& style = "{}") {
  model::Section s;
  s.kind = kind;
  s.style = object(style);
  return s;
}

// A section's own boolean wins over the book's switch. Without one, the book's switch counts for
// chapters but not for a preface, which needs its own "on".
TEST(AnySectionStrip, BookSwitchChaptersAndOwnValues) {
  using K = model::SectionKind;
  const ParamList on{{"edge-strip", BoolValue{true}}};
  const ParamList off{{"edge-strip", BoolValue{false}}};
  const ParamList own_on{{"edge-strip", BoolValue{true}}};
  const ParamList own_off{{"edge-strip", BoolValue{false}}};
  // A value of another type is ignored rather than read as true or false, so the book's switch
  // decides.
  const ParamList own_other{{"edge-strip", IntegerValue{1}}};
  const struct {
    const char* name;
    std::vector<model::Section> sections;
    ParamList book;
    // The lists run parallel to the sections by index. They may be shorter: the first case has one
    // chapter and no list, which means the chapter has no values of its own.
    std::vector<ParamList> lists;
    bool result;
  } cases[] = {
      {"book on, a chapter", {styled_section(K::Chapter)}, on, {}, true},
      {"book on, the chapter's own off", {styled_section(K::Chapter)}, on, {own_off}, false},
      {"book on, own of another type", {styled_section(K::Chapter)}, on, {own_other}, true},
      {"book on, only a preface", {styled_section(K::Preface)}, on, {{}}, false},
      {"book off, a preface's own on", {styled_section(K::Preface)}, off, {own_on}, true},
      {"book off, a chapter", {styled_section(K::Chapter)}, off, {{}}, false},
      {"no sections", {}, on, {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(any_section_strip(c.sections, c.book, c.lists), c.result) << c.name;
}

TEST(SectionStripItems, NamesSlotsAndDefaults) {
  std::vector<StripItem> items;
  // The indices expected below are positions in this array. "Extra" sits at 5, outside the default
  // set, and the second "Pictogram 2" at 6 shows that a name resolves to its first match, index 1.
  for (const char* name : {"Pictogram 1", "Pictogram 2", "Pictogram 3", "Pictogram 4", "Pictogram 5", "Extra", "Pictogram 2"}) {
    StripItem item;
    item.name = name;
    items.push_back(item);
  }
  using V = std::vector<std::size_t>;
  // A list of names is tried first, then the slots, then the default of Pictogram 1 to 5. Only an
  // array counts as given, so "x" falls through to the slots and "2" to the default. An array
  // without a usable name gives an empty result, not the default. Unknown entries and repeats are
  // dropped, and five items at most are kept, which cuts "Pictogram 5" from the list of six. Slot
  // n gives index n - 1: [2, 9, 2.0, 1, -1] becomes 1, 0.
  const struct {
    std::string style;
    V indices;
  } cases[] = {
      {"{}", V{0, 1, 2, 3, 4}},
      {R"({"edge-strip-items": [1, 2]})", V{}},
      {R"({"edge-strip-items": ["Extra", 3, "Pictogram 2", "Nobody", "Pictogram 2"]})", V{5, 1}},
      {R"({"edge-strip-slots": [2, 9, 2.0, 1, -1]})", V{1, 0}},
      {R"({"edge-strip-slots": "2"})", V{0, 1, 2, 3, 4}},
      {R"({"edge-strip-items": ["Extra", "Pictogram 1", "Pictogram 2", "Pictogram 3", "Pictogram 4", "Pictogram 5"]})",
       V{5, 0, 1, 2, 3}},
      {R"({"edge-strip-items": "x", "edge-strip-slots": [3]})", V{2}},
  };
  for (const auto& c : cases) EXPECT_EQ(section_strip_items(object(c.style), items), c.indices) << c.style;
  EXPECT_EQ(section_strip_items({}, {}), V{});
}

TEST(OpenerImage, ModesAndWidths) {
  // The last member marks the picture that sections without a choice of their own receive, here
  // leaf.png.
  const std::vector<PictureEntry> pictures{{"Rose", "rose.png", false}, {"Leaf", "leaf.png", true}};
  using M = OpenerChoice::Mode;
  // The choice holds the mode, the picture's index (0 unless named) and the section's own width.
  // Fractions are cut off and the width is held within 10 to 60: 25.7 gives 25, 5 gives 10 and
  // 75.9 gives 60. The two huge numbers need the limit applied before conversion to a small
  // integer type. An unknown name means the default picture, and a width given as a string means
  // none.
  const struct {
    std::string style;
    OpenerChoice choice;
  } cases[] = {
      {"{}", {M::Default, 0, std::nullopt}},
      {R"({"opener-image": "Leaf"})", {M::Named, 1, std::nullopt}},
      {R"({"opener-image": "Nobody"})", {M::Default, 0, std::nullopt}},
      {R"({"opener-image": false})", {M::None, 0, std::nullopt}},
      {R"({"opener-image": true, "opener-image-width": 5})", {M::Default, 0, 10}},
      {R"({"opener-image-width": 75.9})", {M::Default, 0, 60}},
      {R"({"opener-image-width": 25.7})", {M::Default, 0, 25}},
      {R"({"opener-image-width": -3})", {M::Default, 0, 10}},
      {R"({"opener-image-width": 18446744073709551615})", {M::Default, 0, 60}},
      {R"({"opener-image-width": 1e300})", {M::Default, 0, 60}},
      {R"({"opener-image-width": "40"})", {M::Default, 0, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_image(object(c.style), pictures), c.choice) << c.style;

  using K = model::SectionKind;
  const std::vector<model::Section> sections{styled_section(K::Chapter), styled_section(K::Chapter, R"({"opener-image": "Rose"})"),
                                             styled_section(K::Chapter, R"({"opener-image": false, "opener-image-width": 40})")};
  // The book's width of 30 fills in where a section has none; the third chapter keeps its own 40
  // although it shows no picture.
  EXPECT_EQ(opener_images(sections, pictures, 30),
            (std::vector<OpenerPicture>{{"leaf.png", 30}, {"rose.png", 30}, {std::nullopt, 40}}));
  // Without a marked picture the first chapter gets none. A book width of 300 yields 30 here, not
  // the upper limit of 60 that a section's own width would get.
  EXPECT_EQ(opener_images(sections, {{"Rose", "rose.png", false}}, 300),
            (std::vector<OpenerPicture>{{std::nullopt, 30}, {"rose.png", 30}, {std::nullopt, 40}}));
}

// The position counts characters across nested content. A container cut in the middle is repeated
// on both sides, and a cut at either end leaves that side empty rather than holding an empty
// container.
TEST(SplitInlines, KeepsFormattingOnBothSides) {
  const std::vector<Inline> hello{emph({text("Hello")})};
  using P = std::pair<std::vector<Inline>, std::vector<Inline>>;
  EXPECT_EQ(split_inlines(hello, 2), (P{{emph({text("He")})}, {emph({text("llo")})}}));
  EXPECT_EQ(split_inlines(hello, 5), (P{hello, {}}));
  EXPECT_EQ(split_inlines(hello, 0), (P{{}, hello}));
  const Inline note = Inline::Footnote{{paragraph("n")}};
  // The letter is two bytes but one character. Its literal is split from "b" because the hex
  // escape would otherwise swallow the b as another digit.
  const std::vector<Inline> mixed{note, text("\xC3\xA4" "b"), Inline::LineBreak{}, Inline::Link{"u", {text("cd")}}};
  EXPECT_EQ(split_inlines(mixed, 1), (P{{note, text("\xC3\xA4")}, {text("b"), Inline::LineBreak{}, Inline::Link{"u", {text("cd")}}}}));
  // The footnote counts 0, the two letters 1 each, the line break 1 and "c" 1, which makes 4. The
  // link is therefore cut after "c", and both halves keep its target.
  EXPECT_EQ(split_inlines(mixed, 4),
            (P{{note, text("\xC3\xA4" "b"), Inline::LineBreak{}, Inline::Link{"u", {text("c")}}}, {Inline::Link{"u", {text("d")}}}}));
}

// The check goes down through containers: an empty one passes, and a footnote or line break at any
// depth fails it.
TEST(PlainInline, ContainersOfTextOnly) {
  EXPECT_TRUE(is_plain_inline(text("a")));
  EXPECT_TRUE(is_plain_inline(emph({})));
  EXPECT_TRUE(is_plain_inline(Inline::Strong{{emph({text("a")})}}));
  EXPECT_FALSE(is_plain_inline(Inline::LineBreak{}));
  EXPECT_FALSE(is_plain_inline(emph({text("a"), Inline::Footnote{}})));
  // Rebuilding keeps the wrapper and its target and swaps the children; plain text has no children
  // and comes back unchanged.
  EXPECT_EQ(rebuild_inline(Inline::Link{"u", {text("a")}}, {text("b")}), (Inline{Inline::Link{"u", {text("b")}}}));
  EXPECT_EQ(rebuild_inline(text("a"), {text("b")}), text("a"));
}

TEST(TextLiterals, ParagraphsAndLines) {
  const MainWriter en = context_of(book_with("en"));
  using V = std::vector<std::string>;
  // A run of blank lines is a single paragraph break and inner spaces shrink to one. The results
  // are quoted literals ready for the generated source.
  EXPECT_EQ(paragraph_literals(std::string("  a  b \n\n\n\n c"), en), (V{"\"a b\"", "\"c\""}));
  EXPECT_EQ(paragraph_literals(std::string(" \n\n \t"), en), V{});
  EXPECT_EQ(paragraph_literals(std::nullopt, en), V{});
  // Straight quotation marks become the writer's typographic ones, and the double hyphen with its
  // spaces becomes a closed em dash.
  EXPECT_EQ(paragraph_literals(std::string("\"Yes\" -- he said"), en), (V{"\"\xE2\x80\x9CYes\xE2\x80\x9D\xE2\x80\x94he said\""}));
  // Here each line is an entry: it is trimmed, its carriage return goes too, and blank lines add
  // nothing.
  EXPECT_EQ(line_literals(std::string(" One Street \r\n\r\n2 Town\n"), en), (V{"\"One Street\"", "\"2 Town\""}));
  EXPECT_EQ(line_literals(std::string("only"), en), (V{"\"only\""}));
  EXPECT_EQ(line_literals(std::nullopt, en), V{});
}

}  // namespace
}  // namespace marrowleaf::typeset
