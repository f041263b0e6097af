// Tests of the preflight's content walks, the notes-to-self scan, the design picture findings,
// section choices and the metadata findings.
#include "typeset/content_walks.h"

#include <gtest/gtest.h>

#include "support/book_builder.h"
#include "typeset/preflight.h"

namespace marrowleaf::typeset {
namespace {

using namespace testing;
using model::Placement;

// The location is arbitrary here, since the cases look at the marker, its context and the
// severity.
std::vector<Finding> markers(const std::string& s) {
  std::vector<Finding> out;
  leftover_markers(out, s, location::Section{0});
  return out;
}

TEST(LeftoverMarkers, Cases) {
  struct Case {
    std::string text;
    const char* marker;  // nullptr: none
    std::string context;
  };
  const std::string word40(40, 'x');
  // Forty letters of two bytes each, 80 bytes in all, so that a cut by bytes and one by characters
  // give different results.
  const std::string accents = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\u00e9";
    return s;
  }();
  const std::vector<Case> cases = {
      {"one *** three", "***", "one *** three"},
      {"a todo for later", nullptr, ""},
      {"TODOs and xTODO and TODO1 and 1TODO", nullptr, ""},
      {"\u00e9TODO", nullptr, ""},
      {"Fix this TODO.", "TODO", "Fix this TODO."},
      {"abcdefghi TODO and [tk] here", "TODO", "abcdefghi TODO and [tk] here"},
      {"ask about [Tk] soon", "[TK]", "ask about [Tk] soon"},
      {"a [tk] then ***", "[TK]", "a [tk] then ***"},
      {word40 + "*** end", "***", std::string(30, 'x') + "*** end"},
      // Characters, not bytes: 31 two-byte letters keep their last 30; a cut word goes.
      {accents.substr(0, 62) + "***", "***", accents.substr(0, 60) + "***"},
      {accents + " *** end", "***", "*** end"},
      {"one two three four five six seven eight *** end", "***", "four five six seven eight *** end"},
      {"*** " + std::string("alpha beta gamma delta epsilon zeta"), "***", "*** alpha beta gamma delta"},
      {"*** alpha beta gamma delta eps", "***", "*** alpha beta gamma delta eps"},
      {"*** " + std::string(40, 'y'), "***", "***"},
      {"*** " + std::string(29, 'y'), "***", "*** " + std::string(29, 'y')},
      {"  spaced \t ***\n\nout  ", "***", "spaced *** out"},
  };
  for (const Case& c : cases) {
    const auto out = markers(c.text);
    if (c.marker == nullptr) {
      EXPECT_TRUE(out.empty()) << c.text;
      // The checks below read the first finding, which does not exist for these cases.
      continue;
    }
    // One finding per text, even where the text holds two markers. The assertion ends the test
    // before out[0] is read from an empty list.
    ASSERT_EQ(out.size(), 1u) << c.text;
    const auto& k = std::get<finding::LeftoverMarker>(out[0].kind);
    EXPECT_EQ(k.marker, c.marker) << c.text;
    EXPECT_EQ(k.context, c.context) << c.text;
    EXPECT_EQ(out[0].severity, Severity::Warning);
  }
}

TEST(FindMarker, FirstAcceptablePosition) {
  // The second argument is the text in capitals, in which the marker is searched. The hit at 0 is
  // refused because a letter follows it, and the search goes on to the one at 6.
  EXPECT_EQ(find_marker("TODOx TODO", "TODOX TODO", "TODO"), 6u);
  EXPECT_EQ(find_marker("a [tk]", "A [TK]", "[TK]"), 2u);
  EXPECT_EQ(find_marker("none", "NONE", "***"), std::nullopt);
}

model::Book book_of(std::vector<model::Section> sections) {
  model::Book book;
  book.sections = std::move(sections);
  return book;
}

// The walk gets the section index, the block index and the block, top level only; going deeper is
// left to the walk. Results must be collected through references, as the callable itself is taken
// by value.
template <typename Walk>
void each_block(const model::Book& book, Walk walk) {
  for (std::size_t s = 0; s < book.sections.size(); ++s) {
    for (std::size_t b = 0; b < book.sections[s].blocks.size(); ++b) walk(s, b, book.sections[s].blocks[b]);
  }
}

TEST(RedactionWalk, OneCountPerBlockTextTablesIncluded) {
  struct Case {
    const char* name;
    model::Block block;
    std::uint64_t count;
  };
  // The unit is a text, not a redaction: two in one paragraph count once. A footnote is a text of
  // its own, so a redacted cell with a redacted note counts twice, as do two paragraphs of a
  // quotation.
  const std::vector<Case> cases = {
      {"paragraph with two redactions", paragraph({text("a "), redacted("b"), redacted("c")}), 1},
      {"inside emphasis", paragraph({model::Inline::Emphasis{{redacted("x")}}}), 1},
      {"plain", paragraph("nothing"), 0},
      {"a table cell", table({{text("a")}, {redacted("b")}}), 1},
      {"a footnote of a table cell", table({{text("a"), footnote({paragraph({redacted("b")})})}}), 1},
      {"a cell and a footnote of the cell", table({{redacted("a"), footnote({paragraph({redacted("b")})})}}), 2},
      {"a table caption", table({{text("a")}}, std::vector<model::Inline>{redacted("c")}), 1},
      {"a picture caption", picture("p.png", Placement::Inline, "alt", std::vector<model::Inline>{redacted("c")}), 1},
      {"a quotation's paragraphs", quote({paragraph({redacted("a")}), paragraph({redacted("b")})}), 2},
      {"a paragraph's footnote", paragraph({text("a"), footnote({paragraph({redacted("b")})})}), 1},
  };
  for (const Case& c : cases) {
    // The walk adds to what it is given, so each case needs a fresh count.
    RedactionCount count;
    redaction_walk(2, 5, c.block, count);
    EXPECT_EQ(count.count, c.count) << c.name;
    // The first place is compared only when something was counted. It is the place passed in, also
    // for redactions deep inside a table or quotation.
    if (c.count > 0) EXPECT_EQ(count.first, (BlockPlace{2, 5})) << c.name;
  }
}

TEST(BleedWalks, OnlyTopLevelPicturesCount) {
  // The quotation at index 0 hides its bleed picture from both walks, "a.png" has a caption
  // without content, and "c.png" is a page picture. That leaves two bleed pictures, the first at
  // index 1.
  const model::Book book = book_of(
      {section(model::SectionKind::Chapter,
               {quote({picture("q.png", Placement::Bleed, "alt", std::vector<model::Inline>{text("c")})}),
                picture("a.png", Placement::Bleed, "alt", std::vector<model::Inline>{}),
                picture("b.png", Placement::Bleed, "alt", std::vector<model::Inline>{text("caption")}),
                picture("c.png", Placement::Page)})});
  BleedPictures bleeding;
  bool flag = false;
  each_block(book, [&](auto s, auto b, const model::Block& block) {
    bleed_picture_walk(s, b, block, bleeding);
    bleed_flag_walk(s, b, block, flag);
  });
  EXPECT_EQ(bleeding.count, 2u);
  EXPECT_EQ(bleeding.first, (BlockPlace{0, 1}));
  // Only "b.png" has caption text that would be lost; the empty caption of "a.png" gives no
  // finding.
  ASSERT_EQ(bleeding.findings.size(), 1u);
  EXPECT_EQ(bleeding.findings[0].kind, FindingKind(finding::CaptionNotPrinted{"b.png"}));
  EXPECT_EQ(bleeding.findings[0].location, FindingLocation(location::Block{0, 2}));
  EXPECT_TRUE(flag);
  // A separate flag, because the walk over the book has already set the other one to true.
  bool nested = false;
  bleed_flag_walk(0, 0, quote({picture("q.png", Placement::Bleed)}), nested);
  EXPECT_FALSE(nested);
}

TEST(PictureWalks, AnyDepthReportsAtTheTopLevelBlock) {
  // "bad.png" starts with a PNG signature but has no usable data after it, so it is present yet
  // damaged. "gone.png" is left out of the list and counts as missing.
  const std::vector<model::Asset> pictures{{"fine.svg", "image/svg+xml",
                                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"/>", {}, {}, {}},
                                           {"bad.png", "image/png", "\x89PNG\r\n\x1a\nno", {}, {}, {}}};
  // The pictures sit in a footnote and directly in the quotation, to show that both walks go down
  // through notes and containers.
  const model::Block nested = quote({paragraph({text("x"), footnote({picture("gone.png", Placement::Inline, " ")})}),
                                     table({{text("a")}}), picture("bad.png"), picture("fine.svg", Placement::Inline, "")});
  PictureStatusCache cache(pictures);
  std::vector<Finding> states, alts;
  picture_state_walk(3, 4, nested, cache, states);
  alt_text_walk(3, 4, nested, alts);
  // Findings come in reading order, the footnote's picture before the later one. All carry the
  // place of the outer quotation, since a location names a top-level block.
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].kind, FindingKind(finding::MissingImage{"gone.png"}));
  EXPECT_EQ(states[1].kind, FindingKind(finding::DamagedImage{"bad.png"}));
  EXPECT_EQ(states[0].severity, Severity::Error);
  EXPECT_EQ(states[1].location, FindingLocation(location::Block{3, 4}));
  ASSERT_EQ(alts.size(), 2u);  // a blank and an empty description
  EXPECT_EQ(alts[0].kind, FindingKind(finding::MissingAltText{"gone.png"}));
  EXPECT_EQ(alts[1].kind, FindingKind(finding::MissingAltText{"fine.svg"}));
}

TEST(PictureWalks, APictureWithoutDescriptionIsToldOnceAtItsFirstPlace) {
  std::vector<Finding> alts;
  // These calls have only the list of findings in common, so a picture already reported has to be
  // recognised there. Clearing it between blocks would report "a.png" again.
  alt_text_walk(0, 1, quote({picture("a.png", Placement::Inline, ""), picture("a.png", Placement::Inline, " ")}), alts);
  alt_text_walk(0, 2, picture("a.png", Placement::Inline, ""), alts);
  alt_text_walk(1, 0, picture("b.png", Placement::Inline, ""), alts);
  alt_text_walk(1, 1, picture("a.png", Placement::Inline, ""), alts);
  // Five pictures lack a description, but four are the same file, which is reported at its first
  // place (0, 1) only.
  ASSERT_EQ(alts.size(), 2u);
  EXPECT_EQ(alts[0].kind, FindingKind(finding::MissingAltText{"a.png"}));
  EXPECT_EQ(alts[0].location, FindingLocation(location::Block{0, 1}));
  EXPECT_EQ(alts[1].kind, FindingKind(finding::MissingAltText{"b.png"}));
}

TEST(MarkerWalk, BlockTextsAtAnyDepth) {
  std::vector<Finding> out;
  // A note is scanned apart from its paragraph, so "see " is not in its context. A table is
  // scanned as one text, caption first and then the cells, joined by blanks. The bare "TK" is no
  // marker; "[tk]" is.
  marker_walk(1, 2, quote({paragraph("fine"), paragraph({text("see "), footnote({paragraph("TODO: check")})}),
                           table({{text("TK")}, {text("[tk] cell")}}, std::vector<model::Inline>{text("caption")}),
                           picture("p.png", Placement::Inline, "alt", std::vector<model::Inline>{text("*** here")})}),
              out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(std::get<finding::LeftoverMarker>(out[0].kind).context, "TODO: check");
  EXPECT_EQ(std::get<finding::LeftoverMarker>(out[1].kind).context, "caption TK [tk] cell");
  EXPECT_EQ(std::get<finding::LeftoverMarker>(out[2].kind).marker, "***");
  EXPECT_EQ(out[1].location, FindingLocation(location::Block{1, 2}));
}

TEST(DesignPictureFindings, HiddenParametersAreNotLookedAt) {
  model::StyleSettings style;
  style.params.emplace("scene-break-image", "orn.png");
  style.params.emplace("opener-images", model::json::Array{model::json::Object{{"name", "a"}, {"asset", "open.png"}}});
  const std::vector<model::Asset> none;
  // The references stay the same in both runs and no picture exists, so a difference in the
  // findings can come only from the resolved design.
  auto run = [&](const model::StyleSettings& s) {
    auto design = resolve_design(s);
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and does not compile in
    // a lambda that returns one.
    EXPECT_TRUE(design.ok());
    std::vector<std::pair<std::string, std::string>> refs{{"scene-break-image", "orn.png"}, {"opener-images", "open.png"}};
    PictureStatusCache cache(none);
    return design_picture_findings(refs, *design, cache);
  };
  // The scene-break picture is not reported while the style does not ask for picture scene breaks,
  // even though its file is missing.
  const auto hidden = run(style);
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0].kind, FindingKind(finding::MissingDesignImage{"open.png", "opener-images"}));
  EXPECT_EQ(hidden[0].severity, Severity::Warning);
  // A design picture belongs to no section or block, hence the default location.
  EXPECT_EQ(hidden[0].location, FindingLocation());
  // Choosing "image" brings the parameter into use, and its missing picture is now reported next
  // to the opener's.
  style.params.emplace("scene-break", "image");
  EXPECT_EQ(run(style).size(), 2u);
}

TEST(SectionChoiceIs, SectionFirstThenBook) {
  // Section 0 has its own choice, which wins over the book's. Section 1 has an empty list and
  // falls back to the book, and so does index 9, which is past the end.
  const std::vector<ParamList> sections{{{"chapter-opener", ChoiceValue{"number-alone"}}}, {}};
  const ParamList book{{"chapter-opener", ChoiceValue{"classic"}}, {"toc", BoolValue{true}}};
  EXPECT_TRUE(section_choice_is(sections, book, 0, "chapter-opener", "number-alone"));
  EXPECT_TRUE(section_choice_is(sections, book, 1, "chapter-opener", "classic"));
  EXPECT_TRUE(section_choice_is(sections, book, 9, "chapter-opener", "classic"));
  EXPECT_FALSE(section_choice_is(sections, book, 0, "missing", "classic"));
  EXPECT_FALSE(section_choice_is(sections, book, 0, "toc", "true"));  // a Boolean is no choice
}

TEST(MetadataFindings, Cases) {
  struct Case {
    const char* name;
    model::Metadata metadata;
    std::vector<Finding> expected;
  };
  // The blanks around the language and the ISBN are deliberate: values are trimmed before they are
  // checked. An empty ISBN counts as not given and yields no finding.
  model::Metadata good;
  good.title = "A Book";
  good.authors = {"Ann"};
  good.lang = " de-AT ";
  good.isbn_print = " 978-3-16-148410-0 ";
  good.isbn_ebook = "";
  // Works on a copy, so a change made for one case does not reach the others.
  auto with = [&](auto change) {
    model::Metadata m = good;
    change(m);
    return m;
  };
  using namespace finding;
  // A bad print ISBN is an error, a bad e-book ISBN only a warning. An invalid value is reported
  // trimmed, so " deutsch " becomes "deutsch". One author who is not blank is enough, whatever
  // stands beside it.
  const std::vector<Case> cases = {
      {"all in order", good, {}},
      {"blank title", with([](auto& m) { m.title = "   "; }), {new_finding(Severity::Error, MetadataMissing{"title"})}},
      {"blank authors", with([](auto& m) { m.authors = {"", "  "}; }),
       {new_finding(Severity::Warning, MetadataMissing{"author"})}},
      {"no authors", with([](auto& m) { m.authors.clear(); }), {new_finding(Severity::Warning, MetadataMissing{"author"})}},
      {"one author among blanks", with([](auto& m) { m.authors = {"", "Ann"}; }), {}},
      {"not a language", with([](auto& m) { m.lang = " deutsch "; }),
       {new_finding(Severity::Warning, InvalidLanguage{"deutsch"})}},
      {"no language", with([](auto& m) { m.lang = ""; }), {new_finding(Severity::Warning, MetadataMissing{"language"})}},
      {"bad ISBNs", with([](auto& m) { m.isbn_print = "123"; m.isbn_ebook = " 123 "; }),
       {new_finding(Severity::Error, InvalidIsbn{"isbn-print", "123"}),
        new_finding(Severity::Warning, InvalidIsbn{"isbn-ebook", "123"})}},
      {"everything, in step order", with([](auto& m) { m.title = ""; m.authors.clear(); m.lang = "x y"; m.isbn_ebook = "1"; }),
       {new_finding(Severity::Error, MetadataMissing{"title"}), new_finding(Severity::Warning, MetadataMissing{"author"}),
        new_finding(Severity::Warning, InvalidLanguage{"x y"}), new_finding(Severity::Warning, InvalidIsbn{"isbn-ebook", "1"})}},
  };
  // Comparing whole lists also checks the order: title, author, language, then ISBN.
  for (const Case& c : cases) EXPECT_EQ(metadata_findings(c.metadata), c.expected) << c.name;
}

}  // namespace
}  // namespace marrowleaf::typeset
