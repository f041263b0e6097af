// Styles, numbering and property elements of a Word document, and style resolution.
#include "docx/styles.h"

#include <gtest/gtest.h>

namespace marrowleaf::import::docx {
namespace {

// Applies the elements in order to one object, so a later element meets the values an earlier one
// left. That makes it possible to test overriding with two entries of the same name.
ParagraphProperties paragraph(std::initializer_list<std::pair<const char*, const char*>> elements) {
  ParagraphProperties p;
  for (const auto& [name, attrs] : elements) read_paragraph_property(p, name, attrs);
  return p;
}

TEST(DocxProperties, ParagraphElements) {
  auto ind = paragraph({{"ind", " w:left=\"720\" w:hanging=\"360\""}});
  EXPECT_EQ(ind.left, 720);
  // A hanging indent is stored as a negative first line. It wins over w:firstLine when both are
  // given, as the check with 360 for each shows.
  EXPECT_EQ(ind.first_line, -360);
  EXPECT_EQ(paragraph({{"ind", " w:start=\"720\" w:firstLine=\"360\""}}).first_line, 360);
  EXPECT_EQ(paragraph({{"ind", " w:hanging=\"360\" w:firstLine=\"360\""}}).first_line, -360);
  // Negating the smallest 64-bit value would overflow, so the result stops at INT64_MAX.
  EXPECT_EQ(paragraph({{"ind", " w:hanging=\"-9223372036854775808\""}}).first_line, INT64_MAX);
  // A missing or unreadable attribute keeps the earlier value.
  EXPECT_EQ(paragraph({{"ind", " w:left=\"100\""}, {"ind", " w:left=\"x\""}}).left, 100);
  // A missing or unknown value, such as "justify", falls back to Start; the name that stands for
  // justified text is "both".
  struct AlignCase {
    const char* attrs;
    Alignment alignment;
  } aligns[] = {{" w:val=\"left\"", Alignment::Start},    {" w:val=\"justify\"", Alignment::Start},
                {"", Alignment::Start},                   {" w:val=\"both\"", Alignment::Justify},
                {" w:val=\"center\"", Alignment::Center}, {" w:val=\"end\"", Alignment::End},
                {" w:val=\"mediumKashida\"", Alignment::Justify}};
  for (const AlignCase& c : aligns) EXPECT_EQ(paragraph({{"jc", c.attrs}}).alignment, c.alignment) << c.attrs;
  // The level must fit in eight bits: 255 is accepted, 256 and -1 are not. A leading plus sign is
  // allowed, a decimal point is not. The stored number is not limited to real heading levels here;
  // that is decided when a style is resolved.
  struct OutlineCase {
    const char* val;
    std::optional<std::uint8_t> level;
  } outlines[] = {{"-1", std::nullopt}, {"256", std::nullopt}, {"+3", 3}, {"3.0", std::nullopt}, {"255", 255}};
  for (const OutlineCase& c : outlines) {
    std::string attrs = std::string(" w:val=\"") + c.val + "\"";
    EXPECT_EQ(paragraph({{"outlineLvl", attrs.c_str()}}).outline_level, c.level) << c.val;
  }
  // An on/off element without a value means on. Its value is compared with case, so "off" switches
  // it off while "Off" is not recognised and leaves it on.
  EXPECT_EQ(paragraph({{"pageBreakBefore", ""}}).page_break_before, true);
  EXPECT_EQ(paragraph({{"pageBreakBefore", " w:val=\"off\""}}).page_break_before, false);
  EXPECT_EQ(paragraph({{"pageBreakBefore", " w:val=\"Off\""}}).page_break_before, true);
  // 300 does not fit in the eight bits of a level, so the property stays unset and is not cut down
  // to another number.
  EXPECT_EQ(paragraph({{"ilvl", " w:val=\"300\""}}).numbering_level, std::nullopt);
  EXPECT_EQ(paragraph({{"numId", " w:val=\"x\""}}).numbering_id, std::nullopt);
}

TEST(DocxProperties, RunElementsAndDarkColours) {
  // The same object goes through all the reads below, so each check also covers what a later
  // element does to an earlier value.
  RunProperties r;
  read_run_property(r, "sz", " w:val=\"24\"");
  EXPECT_EQ(r.size, 24);
  read_run_property(r, "sz", " w:val=\"70000\"");
  // A size that does not fit clears the earlier 24. Indents behave differently: there an
  // unreadable value keeps the one before.
  EXPECT_EQ(r.size, std::nullopt);
  read_run_property(r, "vertAlign", "");
  EXPECT_EQ(r.vertical, VerticalAlign::Baseline);
  read_run_property(r, "shd", " w:val=\"clear\" w:fill=\"000000\"");
  // With the pattern "clear" the fill colour is what shows, so the black fill counts as dark.
  EXPECT_EQ(r.dark_shading, true);
  read_run_property(r, "shd", " w:val=\"SOLID\" w:color=\"auto\" w:fill=\"000000\"");
  // A solid pattern covers the fill with its own colour, so "auto" decides and the black fill is
  // ignored. The pattern name is matched without regard to case, and so is the highlight colour
  // below.
  EXPECT_EQ(r.dark_shading, false);
  read_run_property(r, "highlight", " w:val=\"Black\"");
  EXPECT_EQ(r.black_highlight, true);
  read_run_property(r, "B", "");
  EXPECT_EQ(r.bold, std::nullopt);  // names are compared exactly
  // A colour is dark when none of its three channels is above hexadecimal 30: 303030 passes,
  // 303031 fails on blue and 3A3030 on red. The text must be exactly six hexadecimal digits.
  // "+0+0+0" has six characters but holds signs, and the last value has six bytes but a letter
  // outside ASCII among them.
  struct ColourCase {
    std::optional<std::string> value;
    bool dark;
  } colours[] = {{"000000", true},  {"1A1A1A", true},   {"303030", true},   {"30302F", true},
                 {"303031", false}, {"3A3030", false},  {"FF0000", false},  {"auto", false},
                 {"+0+0+0", false}, {"00000", false},   {"0000000", false}, {std::nullopt, false},
                 {"0\xC3\xA9" "000", false}};
  for (const ColourCase& c : colours) EXPECT_EQ(is_dark_colour(c.value), c.dark) << c.value.value_or("none");
}

TEST(DocxStyles, TableReading) {
  StyleTable t = read_style_table(
      "<w:docDefaults><w:rPrDefault><w:rPr><w:lang w:val=\"de-DE\"/><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault>"
      "</w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"A\"><w:name w:val=\"First\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:default=\"on\" w:styleId=\"B\"/>"
      "<w:style w:type=\"paragraph\" w:default=\"true\" w:styleId=\"C\"><w:name w:val=\"Body\"/>"
      "<w:pPr><w:jc w:val=\"center\"/><w:rPr><w:b/><w:lang w:val=\"en\"/></w:rPr><w:ind w:left=\"99\"/></w:pPr>"
      "<w:tblPr><w:jc w:val=\"right\"/></w:tblPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"E\"><w:basedOn w:val=\"C\"/><w:rPr><w:i/></w:rPr></w:style>");
  // Three paragraph styles are marked as the default, and the last one read wins.
  EXPECT_EQ(t.default_paragraph_style, "C");
  // The language comes from the document defaults; the "en" inside style C does not replace it.
  EXPECT_EQ(t.default_language, "de-DE");
  EXPECT_EQ(t.default_run.size, 22);
  ASSERT_EQ(t.styles.count("C"), 1u);
  const StyleRecord& c = t.styles.at("C");
  // The right alignment in the table properties of the same style is not taken for the paragraph's
  // own.
  EXPECT_EQ(c.paragraph.alignment, Alignment::Center);
  // Run properties nested in the paragraph properties count as the style's run formatting.
  EXPECT_EQ(c.run.bold, true);
  EXPECT_EQ(c.paragraph.left, std::nullopt);  // after an rPr inside pPr nothing more is read
  EXPECT_EQ(t.styles.at("E").kind, StyleKind::Character);
  EXPECT_EQ(t.styles.at("E").based_on, "C");
  // A style without a name is still recorded under its id.
  EXPECT_EQ(t.styles.count("B"), 1u);

  StyleTable empty_lang = read_style_table(
      "<w:docDefaults><w:rPrDefault><w:rPr><w:lang w:val=\"\"/></w:rPr></w:rPrDefault></w:docDefaults>");
  EXPECT_EQ(empty_lang.default_language, std::nullopt);
  // A syntax error keeps what was read; the open style is lost.
  StyleTable broken = read_style_table("<w:style w:styleId=\"A\"/><w:style w:styleId=\"B\"><w:name w:val=\"x\"/> <");
  EXPECT_EQ(broken.styles.count("A"), 1u);
  EXPECT_EQ(broken.styles.count("B"), 0u);
}

TEST(DocxStyles, NumberingTable) {
  NumberingTable n = read_numbering_table(
      "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
      "<w:lvl w:ilvl=\"300\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride><w:lvl w:ilvl=\"1\"><w:numFmt "
      "w:val=\"bullet\"/></w:lvl></w:lvlOverride></w:num>"
      "<w:num w:numId=\"6\"><w:abstractNumId/></w:num>");
  // An instance maps its id to the abstract numbering it uses. Instance 6 names none, so no entry
  // is made for it.
  EXPECT_EQ(n.instances.at(5), 1);
  EXPECT_EQ(n.instances.count(6), 0u);
  // One format is left of three: level 300 does not fit in eight bits, and the level inside the
  // override does not add an entry.
  EXPECT_EQ(n.level_formats.size(), 1u);
  // The key is the abstract numbering's id followed by the level, so instance 5 finds its format
  // through its mapping to 1.
  EXPECT_EQ(n.level_formats.at({1, 0}), "decimal");
}

TEST(DocxStyles, Resolution) {
  StyleTable t = read_style_table(
      "<w:style w:type=\"paragraph\" w:styleId=\"Q\"><w:name w:val=\"Quote\"/><w:rPr><w:i/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"H2\"><w:name w:val=\" Heading 2 \"/><w:basedOn w:val=\"Q\"/>"
      "</w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:name w:val=\"Body\"/><w:basedOn w:val=\"Q\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"X\"><w:basedOn w:val=\"Y\"/><w:pPr><w:outlineLvl w:val=\"0\"/>"
      "</w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Y\"><w:basedOn w:val=\"X\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"N\"><w:pPr><w:outlineLvl w:val=\"9\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"M\"><w:name w:val=\"Motto\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"P\"><w:name w:val=\"Poem Heading\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"V\"><w:name w:val=\"My Poems\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"toc 1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"H10\"><w:name w:val=\"heading 10\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"U\"><w:name w:val=\"ÜBERSCHRIFT 1\"/></w:style>");
  // Levels start at 0, so "Heading 2" gives 1. H2 is based on a quotation style, but its own name
  // decides, after the outer spaces are trimmed. B has a name that says nothing and takes the role
  // from its base. X and Y are based on each other, and X still gets its role from its outline
  // level. "heading 10" lies outside the heading levels, and the German name is matched although
  // its first letter is a capital outside ASCII.
  struct Case {
    const char* id;
    StyleRole role;
    std::uint8_t level;
    StyleHint hint;
  } cases[] = {
      {"H2", StyleRole::Heading, 1, StyleHint::None},  {"B", StyleRole::Quotation, 0, StyleHint::None},
      {"X", StyleRole::Heading, 0, StyleHint::None},   {"N", StyleRole::None, 0, StyleHint::None},
      {"M", StyleRole::Quotation, 0, StyleHint::Epigraph}, {"P", StyleRole::None, 0, StyleHint::None},
      {"V", StyleRole::Verse, 0, StyleHint::None},     {"T", StyleRole::Contents, 0, StyleHint::None},
      {"H10", StyleRole::None, 0, StyleHint::None},    {"U", StyleRole::Heading, 0, StyleHint::None},
  };
  for (const Case& c : cases) {
    ResolvedStyle s = resolve_style(t, std::string(c.id));
    EXPECT_EQ(s.role, c.role) << c.id;
    EXPECT_EQ(s.level, c.level) << c.id;
    EXPECT_EQ(s.hint, c.hint) << c.id;
  }
  // H2 has no run formatting of its own. The italic comes from its base Q, although the role of Q
  // was not taken.
  EXPECT_EQ(resolve_style(t, std::string("H2")).run.italic, true);
  EXPECT_EQ(style_chain(t, "X").size(), 2u);  // a cycle uses each style once
  // Without an id: the default style, else "Normal", else the defaults alone.
  StyleTable normal = read_style_table(
      "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Title\"/></w:style>");
  // The style is found by its id "Normal", as it is not marked as the default. Its name "Title" is
  // unusual on purpose: the role shows that this style was used.
  EXPECT_EQ(resolve_style(normal, std::nullopt).role, StyleRole::Title);
  // With an empty table there is no style to find, and the call still returns a usable result.
  EXPECT_EQ(resolve_style(StyleTable{}, std::nullopt).role, StyleRole::None);
}

}  // namespace
}  // namespace marrowleaf::import::docx
