// Tests of the block writers: paragraphs and their alignment, quotations, verse, pictures,
// text beside a picture, the opening paragraph, two-column runs, tables and lists.
#include "generate/blocks.h"

#include <gtest/gtest.h>

#include "model/json_text.h"
#include "model/table.h"
#include "typeset/inline_markup.h"
#include "support/generate_support.h"

namespace marrowleaf::typeset {
namespace {

namespace json = model::json;
using namespace testing;
using model::Block;
using model::Inline;
using model::Placement;

// The alignment is not a field of the paragraph but an entry "align" in its extra map, which is
// where the writer has to look it up.
Block aligned(std::string s, const char* align) {
  Block::Paragraph p{{text(std::move(s))}};
  p.extra.emplace("align", align);
  return p;
}

// An empty line stands for a stanza break. The indents go by line position and may be shorter or
// longer than the lines.
Block verse(std::vector<std::vector<Inline>> lines, std::vector<std::uint8_t> indents = {}) {
  return Block::Verse{std::move(lines), std::move(indents)};
}

// Leaving out width means that no width was chosen, which is different from a width of 0: with
// none given, no width argument appears in the markup.
Block picture_block(std::string asset, Placement placement = Placement::Inline, std::optional<std::uint8_t> width = {},
              model::Side side = model::Side::Outside) {
  Block::Image image;
  image.asset = std::move(asset);
  image.placement = placement;
  image.width = width;
  image.side = side;
  return image;
}

// Each call gives a fresh writer. The tests rely on this because a writer carries flags, depths
// and its output from one call to the next.
MainWriter writer() { return context_of(book_with("en")); }

// Text that does not parse, or that parses to something other than an object, gives an empty
// object instead of failing the test.
json::Object parsed_object(const std::string& text) {
  auto v = json::parse(text);
  return v && v->is_object() ? v->as_object() : json::Object{};
}

TEST(Blocks, ParagraphsAndAlignment) {
  MainWriter w = writer();
  // Only the paragraph directly after a centred one loses its first-line indent: "a" gets a block
  // that sets it to 0em, while "b" is written bare.
  EXPECT_EQ(block_markup(w, {aligned("c", "center"), paragraph("a"), paragraph("b")}),
            "#align(center)[#set par(first-line-indent: 0em, justify: false)\n#\"c\"]\n\n"
            "#[#set par(first-line-indent: 0em)\n#\"a\"]\n\n#\"b\"\n\n");
  // A right-aligned paragraph has no such effect, so "a" keeps its plain form. "justify" needs no
  // wrapper at all.
  EXPECT_EQ(block_markup(w, {aligned("r", "right"), paragraph("a")}),
            "#align(right)[#set par(first-line-indent: 0em, justify: false)\n#\"r\"]\n\n#\"a\"\n\n");
  EXPECT_EQ(block_markup(w, {aligned("x", "justify")}), "#\"x\"\n\n");
  // With the flag off the alignment is dropped while writing. The block itself still holds it.
  w.keep_alignment = false;
  EXPECT_EQ(block_markup(w, {aligned("c", "center")}), "#\"c\"\n\n");
}

TEST(Blocks, QuotationsHeadingsAndBreaks) {
  MainWriter w = writer();
  const Block quote = Block::BlockQuote{{paragraph("q")}};
  // Two displays in a row are linked by follows: true on the second. A page break or a picture
  // between them breaks the link, so the last quotation in the next two cases is written like a
  // first one.
  EXPECT_EQ(block_markup(w, {quote, quote}), "#block-quote[\n#\"q\"\n\n]\n\n#block-quote(follows: true)[\n#\"q\"\n\n]\n\n");
  EXPECT_EQ(block_markup(w, {quote, Block::PageBreak{}, quote}),
            "#block-quote[\n#\"q\"\n\n]\n\n#pagebreak(weak: true)\n#block-quote[\n#\"q\"\n\n]\n\n");
  EXPECT_EQ(block_markup(w, {quote, picture_block("p.png"), quote}),
            "#block-quote[\n#\"q\"\n\n]\n\n#image-block(read(\"/assets/p.png\", encoding: none), alt: none, caption: none)\n\n"
            "#block-quote[\n#\"q\"\n\n]\n\n");
  // The level is passed through as it stands, here 7. While section_style is empty no style
  // argument is written; once set, its text goes unchanged into both headings and scene breaks.
  EXPECT_EQ(block_markup(w, {Block::Heading{7, {text("h")}}, Block::SceneBreak{}}),
            "#subheading(level: 7)[#\"h\"]\n\n#scene-break()\n\n");
  w.section_style = "(\"a\": 1, )";
  EXPECT_EQ(block_markup(w, {Block::Heading{1, {text("h")}}, Block::SceneBreak{}}),
            "#subheading(level: 1, style: (\"a\": 1, ))[#\"h\"]\n\n#scene-break(style: (\"a\": 1, ))\n\n");
}

TEST(Blocks, Verse) {
  MainWriter w = writer();
  // The straight quotation mark in b comes out as a curly opening one, so verse lines pass through
  // the same typographic treatment as other text. The expected strings are split after \x9C
  // because the b that follows would otherwise be read as part of the hex escape.
  const std::vector<Inline> a{text("a")}, b{text("\"b")};
  // Missing indents count as 0: {0, 1} over two stanzas of two lines gives (0, 1) and (0, 0).
  // Indents that are all 0 leave the argument out. An indent of 9 is cut to 6, and the surplus 3
  // for a line that does not exist is ignored. Several blank lines in a row make one stanza break,
  // and blank lines alone make no stanza.
  const struct {
    Block verse;
    bool follows;
    std::string markup;
  } cases[] = {
      {verse({}), false, "#verse()\n\n"},
      {verse({{}, {}}), true, "#verse(follows: true, )\n\n"},
      {verse({a, b, {}, a, b}, {0, 1}), false,
       "#verse(([#\"a\"], [#\"\xE2\x80\x9C" "b\"], ), ([#\"a\"], [#\"\xE2\x80\x9C" "b\"], ), indents: ((0, 1, ), (0, 0, ), ))\n\n"},
      {verse({a, {}, {}, {}, a}, {0, 0, 0, 0, 0}), false, "#verse(([#\"a\"], ), ([#\"a\"], ), )\n\n"},
      {verse({a}, {9, 3}), false, "#verse(([#\"a\"], ), indents: ((6, ), ))\n\n"},
  };
  for (const auto& c : cases) {
    w.out.clear();
    // The flag is both input and output: it decides whether follows: true is written, and
    // write_block then sets it for the next block, even after a verse without lines.
    w.follows_display = c.follows;
    write_block(w, c.verse);
    EXPECT_EQ(w.out, c.markup);
    EXPECT_TRUE(w.follows_display);
  }
}

TEST(Blocks, PictureArguments) {
  MainWriter w = writer();
  // Made of plain letters, so that its length is the one reason for refusing it.
  const std::string long_id(256, 'a');
  // A name that is not accepted is replaced by the fixed name .missing, so nothing of it reaches
  // the path. Widths are clamped by placement: beside turns 70 into 50%, inline turns 5 into 10%,
  // page turns 120 into 100%, and bleed drops the width. The side is written for the beside
  // picture but not for the page picture.
  const struct {
    Block block;
    std::string args;
  } cases[] = {
      {picture_block(".hidden"), "read(\"/assets/.missing\", encoding: none), alt: none, caption: none"},
      {picture_block("a b.png"), "read(\"/assets/.missing\", encoding: none), alt: none, caption: none"},
      {picture_block("../x.png"), "read(\"/assets/.missing\", encoding: none), alt: none, caption: none"},
      {picture_block(""), "read(\"/assets/.missing\", encoding: none), alt: none, caption: none"},
      {picture_block(long_id), "read(\"/assets/.missing\", encoding: none), alt: none, caption: none"},
      {picture_block("p.png", Placement::Beside, 70, model::Side::Left),
       "read(\"/assets/p.png\", encoding: none), alt: none, caption: none, width: 50%, placement: \"beside\", side: \"left\""},
      {picture_block("p.png", Placement::Inline, 5), "read(\"/assets/p.png\", encoding: none), alt: none, caption: none, width: 10%"},
      {picture_block("p.png", Placement::Bleed, 70), "read(\"/assets/p.png\", encoding: none), alt: none, caption: none, placement: \"bleed\""},
      {picture_block("p.png", Placement::Page, 120, model::Side::Inside),
       "read(\"/assets/p.png\", encoding: none), alt: none, caption: none, width: 100%, placement: \"page\""},
  };
  for (const auto& c : cases) {
    w.out.clear();
    write_picture_args(w, *c.block.get_if<Block::Image>(), false);
    EXPECT_EQ(w.out, c.args);
  }
  // The image is copied out before the temporary block is destroyed at the end of the statement.
  // Keeping the pointer from get_if would leave it dangling.
  Block::Image captioned = *picture_block("p.png", Placement::Page).get_if<Block::Image>();
  captioned.alt = "A \"b\"";
  captioned.caption = std::vector<Inline>{text("\"c\"")};
  w.out.clear();
  // Once a current block is set, its place is written as at: (3, 4). It stays set for the second
  // call below.
  w.current_block = BlockPlace{3, 4};
  w.container_depth = 1;  // inside a quotation a page picture is set inline
  w.in_columns_block = true;
  // Passing true puts the name data: before the read call. The description is escaped as a string
  // and keeps its straight quotes, whereas the caption is markup and gets curly ones.
  write_picture_args(w, captioned, true);
  EXPECT_EQ(w.out, "data: read(\"/assets/p.png\", encoding: none), alt: \"A \\\"b\\\"\", caption: [#\"\xE2\x80\x9C" "c\xE2\x80\x9D\"], at: (3, 4)");
  w.out.clear();
  // Inside a container or a column run the beside placement is dropped too, but its own width
  // range still applies: 10 becomes 25%, not the 10% an inline picture would get.
  write_picture_args(w, *picture_block("p.png", Placement::Beside, 10).get_if<Block::Image>(), false);
  EXPECT_EQ(w.out, "read(\"/assets/p.png\", encoding: none), alt: none, caption: none, at: (3, 4), width: 25%");
}

TEST(Blocks, BesidePictureWrapsUpToFifteenHundredCharacters) {
  MainWriter w = writer();
  const std::string words(400, 'x');
  const std::vector<Block> following{paragraph(words), paragraph(words), paragraph(words), paragraph(words), paragraph(words)};
  const Block::Image beside = *picture_block("p.png", Placement::Beside).get_if<Block::Image>();
  // Blocks are taken while the text so far is below 1,500 characters: three paragraphs make 1,200,
  // so a fourth is added, and at 1,600 the fifth stays out. The result is the number of blocks
  // taken.
  EXPECT_EQ(write_beside_picture(w, beside, following, true), 4u);
  EXPECT_EQ(w.out.find("#image-block(read(\"/assets/p.png\", encoding: none), alt: none, caption: none, placement: \"beside\", "
                       "indent-first: true)["),
            0u);
  // The flag holds only while the wrapped blocks are written. Left on, it would affect blocks
  // outside the wrap.
  EXPECT_FALSE(w.in_wrapped_text);
  w.out.clear();
  // With nothing to wrap, the picture is closed without a body, and indent-first is left out
  // although true was passed.
  EXPECT_EQ(write_beside_picture(w, beside, {}, true), 0u);
  EXPECT_EQ(w.out, "#image-block(read(\"/assets/p.png\", encoding: none), alt: none, caption: none, placement: \"beside\")\n\n");
}

TEST(Blocks, OpeningParagraph) {
  MainWriter w = writer();
  // The first letter becomes the initial, and the rest of the first three words becomes the lead:
  // "It was a" gives "I" and "t was a". The lead may cross runs, keeping the emphasis on its part,
  // and an opening quotation mark is handed over separately. A note or line break at the start, a
  // redaction among those words, or a text without letters makes the paragraph an ordinary one.
  const struct {
    std::vector<Inline> content;
    std::string markup;
  } cases[] = {
      {{text("It was a dark night.")}, "#opening-paragraph(\"I\", lead: \"t was a\")[#\" dark night.\"]\n\n"},
      {{emph({text("Once upon")}), text(" a time")},
       "#opening-paragraph(\"O\", lead: [#emph[#\"nce upon\"]#\" a\"])[#\" time\"]\n\n"},
      {{text("\xE2\x80\x9E" "Dort")}, "#opening-paragraph(\"D\", quote: \"\xE2\x80\x9E\", lead: \"ort\")[]\n\n"},
      // The word that touches a note's mark is glued to it without joining it.
      {{Inline::Footnote{{paragraph("n")}}, text("Word here")},
       "#footnote[#\"n\"]#h(0.01pt)#text(hyphenate: false, \"\xE2\x81\xA0\")#\"Word here\"\n\n"},
      {{Inline::LineBreak{}, text("Word")}, "#linebreak()#\"Word\"\n\n"},
      {{text("One "), Inline::Redacted{{text("two")}}, text(" three four")},
       "#\"One \"#highlight(fill: black)[#text(fill: black)[#\"two\"]]#\" three four\"\n\n"},
      {{text("... !")}, "#\"\xE2\x80\xA6 !\"\n\n"},
  };
  for (const auto& c : cases) {
    w.out.clear();
    write_opening_paragraph(w, c.content, false);
    EXPECT_EQ(w.out, c.markup);
  }
  w.out.clear();
  w.section_style = "(\"x\": 1, )";
  // A single word is enough: "A" is the initial, "b" the lead, and the body stays empty.
  write_opening_paragraph(w, {text("Ab")}, true);
  EXPECT_EQ(w.out, "#opening-paragraph(\"A\", style: (\"x\": 1, ), after-heading: true, lead: \"b\")[]\n\n");
}

// Runs of `characters` characters: words with a soft hyphen the author set, emphasis, a line
// break after every ten words and a note at the end (whose text does not count).
std::vector<Inline> long_runs(std::size_t characters) {
  // The literal is split after \xAD because the a of "ation" is a hex digit and would be taken
  // into the escape.
  const std::string word = "hyphen\xC2\xAD" "ation ";  // 13 characters
  std::vector<Inline> runs;
  // This name hides the helper text() in the rest of the function, so the runs are built with
  // Inline::Text directly.
  std::string text;
  std::size_t count = 0;
  // The 14 leaves room for one word of 13 characters plus the single "x" that a pass may add. So
  // count never passes characters, and the subtraction after the loop cannot wrap around.
  for (std::size_t words = 1; count + 14 <= characters; ++words, count += 13) {
    text += word;
    if (words % 10 == 0) {
      runs.push_back(Inline::Text{std::exchange(text, {})});
      // Every twentieth word is followed by the emphasis, the other multiples of ten by a line
      // break. The "x" is counted; the line break is not.
      if (words % 20 == 0) {
        runs.push_back(emph({Inline::Text{"x"}}));
        ++count;
      } else {
        runs.push_back(Inline::LineBreak{});
      }
    }
  }
  // Padding brings the counted text to exactly the requested length, which lets the test sit right
  // at the limit.
  text.append(characters - count, 'a');
  runs.push_back(Inline::Text{text});
  runs.push_back(Inline::Footnote{{paragraph("note")}});
  return runs;
}

bool holds(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

TEST(Blocks, LongParagraphsAreSetLineByLineWithoutHyphenation) {
  // The opening that marks a long paragraph. The searches below use it to find where such a
  // paragraph starts.
  const std::string rules = "#[#set par(linebreaks: \"simple\")\n#set text(hyphenate: false)\n";
  // Strict hyphenation and a protected page-end word: outside a long paragraph both write
  // pieces that keep words from breaking.
  const model::Book book = book_with("en", parsed_object(R"({"hyphen-left": 6})"));
  MainWriter w = context_of(book, {{"a hyphen", 6}});
  const std::vector<Inline> runs = long_runs(65'537);
  const Block centred = aligned("c", "center");
  const struct {
    const char* name;
    std::vector<Block> before;
    // After a centred paragraph the block that removes the indent must sit inside these rules, not
    // around them.
    std::string_view inner;  // how the paragraph itself begins inside the rules
  } cases[] = {
      {"body", {}, "#\"hyphenation hyphenation"},
      {"after a centred one", {centred}, "#[#set par(first-line-indent: 0em)\n#\"hyphenation"},
  };
  for (const auto& c : cases) {
    std::vector<Block> blocks = c.before;
    blocks.push_back(Block::Paragraph{runs});
    blocks.push_back(paragraph("a hyphenation"));
    const std::string out = block_markup(w, blocks);
    const std::size_t at = out.find(rules);
    ASSERT_NE(at, std::string::npos) << c.name;
    // In the paragraph that follows, the protected word is split from "a ", so this run marks its
    // start and thereby the end of the long one.
    const std::size_t end = out.rfind("#\"a \"");
    ASSERT_NE(end, std::string::npos) << c.name;
    // This hides the helper paragraph() until the end of the loop body, so new blocks have to be
    // built before this point.
    const std::string paragraph = out.substr(at, end - at);
    EXPECT_EQ(paragraph.substr(rules.size(), c.inner.size()), c.inner) << c.name;
    EXPECT_TRUE(paragraph.ends_with("\n\n]\n\n")) << c.name;
    // Line breaks go into the text, soft hyphens and the pieces against breaking go.
    EXPECT_TRUE(holds(paragraph, "hyphenation \\nhyphenation")) << c.name;
    EXPECT_TRUE(holds(paragraph, "#emph[#\"x\"]")) << c.name;
    EXPECT_TRUE(holds(paragraph, "#footnote[#\"note\"]")) << c.name;
    for (std::string_view gone : {"#linebreak()", "\\u{ad}", "hyphenate: false,"}) {
      EXPECT_FALSE(holds(paragraph, gone)) << c.name << ": " << gone;
    }
    // The paragraph after it is written as before.
    EXPECT_TRUE(holds(out.substr(end), "#text(hyphenate: false, \"hyphenation\")")) << c.name << ": " << out.substr(end);
  }

  // One character fewer is an ordinary paragraph.
  const std::string shorter = block_markup(w, {Block::Paragraph{long_runs(65'536)}});
  // The limit is therefore 65,536 counted characters, still ordinary, with 65,537 the first long
  // one. The note's text and the line breaks do not push it over.
  EXPECT_FALSE(holds(shorter, "linebreaks"));
  EXPECT_TRUE(holds(shorter, "#linebreak()"));

  // The opening paragraph and a note's paragraph alike.
  w.out.clear();
  write_opening_paragraph(w, runs, false);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rules enclose the whole opening-paragraph call, and the soft hyphen is gone from the lead as
  // well.
  EXPECT_EQ(w.out.rfind(rules + "#opening-paragraph(\"h\", lead: \"yphenation", 0), 0u) << w.out.substr(0, 200);
  EXPECT_TRUE(w.out.ends_with("\n\n]\n\n"));
  const std::string note = inline_markup(w, {Inline::Footnote{{Block::Paragraph{runs}, paragraph("b")}}});
  EXPECT_EQ(note.rfind("#footnote[" + rules + "#\"hyphenation", 0), 0u) << note.substr(0, 200);
  // The rules close before the paragraph break, so the note's second paragraph is set normally.
  EXPECT_TRUE(note.ends_with("]#parbreak()#\"b\"]")) << note.substr(note.size() - 50);
}

model::Table table_of(std::vector<std::vector<model::TableCell>> rows, std::uint32_t header_rows = 0,
                      std::vector<model::TableColumn> columns = {}) {
  // Without explicit columns, the count comes from the number of cells in the first row. A cell
  // there that spans two columns counts once, so such a table needs its columns passed in.
  if (columns.empty() && !rows.empty()) columns.resize(rows[0].size());
  return model::new_table(std::move(columns), header_rows, std::move(rows));
}

// Column span and alignment keep their defaults; tests that need them set them on the returned
// cell.
model::TableCell cell(std::string s, std::uint32_t rowspan = 1) {
  model::TableCell c;
  c.content = {text(std::move(s))};
  c.rowspan = rowspan;
  return c;
}

TEST(Tables, EmptyTablesWriteNothing) {
  MainWriter w = writer();
  const Block quote = Block::BlockQuote{{}};
  // A table without content writes nothing and leaves the follows state alone, so the second
  // quotation still follows the first.
  EXPECT_EQ(block_markup(w, {quote, table_of({}), quote}), "#block-quote[\n]\n\n#block-quote(follows: true)[\n]\n\n");
  EXPECT_EQ(block_markup(w, {table_of({{cell(" "), cell("")}})}), "");
  // The earlier call ended with a quotation, so this also shows that its flag is not carried over
  // into a new block_markup call.
  EXPECT_FALSE(w.follows_display);
  // After a centred paragraph, an empty table passes that on too.
  const std::string after = block_markup(w, {aligned("c", "center"), table_of({{cell(" ")}}), paragraph("a")});
  EXPECT_NE(after.find("]\n\n#[#set par(first-line-indent: 0em)\n#\"a\"]\n\n"), std::string::npos);
  // A caption is enough to have the table printed, with its blank cell written as an empty one.
  model::Table captioned = model::set_table_caption(table_of({{cell(" ")}}), {text("Cap")});
  EXPECT_EQ(block_markup(w, {captioned}),
            "#table-block(align: (left,), caption: [#\"Cap\"], breakable: false, cells: (\n"
            "  table.cell(x: 0, y: 0, breakable: false)[],\n))\n\n");
}

TEST(Tables, BreakRules) {
  MainWriter w = writer();
  auto rows = [](std::size_t n) {
    std::vector<std::vector<model::TableCell>> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back({cell("r" + std::to_string(i))});
    return out;
  };
  // Seven rows with one header row leave six in the body, and the table stays on one page. One
  // more row and it may break, though its single rows still may not.
  const std::string six = block_markup(w, {table_of(rows(7), 1)});
  EXPECT_NE(six.find("header-rows: 1, breakable: false, cells: (\n"), std::string::npos);
  EXPECT_NE(six.find("table.cell(x: 0, y: 6, breakable: false)"), std::string::npos);
  const std::string seven = block_markup(w, {table_of(rows(8), 1)});
  EXPECT_EQ(seven.find("header-rows: 1, breakable: false"), std::string::npos);
  EXPECT_NE(seven.find("table.cell(x: 0, y: 7, breakable: false)"), std::string::npos);

  auto long_rows = rows(3);
  // One cell of 601 characters makes even a three-row table breakable, and lifts the ban in its
  // own row only: row 0 keeps it.
  long_rows[1][0] = cell(std::string(601, 'x'));
  const std::string long_cell = block_markup(w, {table_of(long_rows)});
  // Cells carry breakable: false as well, so the search includes the end of the align argument to
  // meet only the table's own setting.
  EXPECT_EQ(long_cell.find("(left,), breakable: false"), std::string::npos);
  EXPECT_NE(long_cell.find("table.cell(x: 0, y: 0, breakable: false)"), std::string::npos);
  EXPECT_NE(long_cell.find("table.cell(x: 0, y: 1)["), std::string::npos);

  // The tall cell covers rows 0 to 4, so none of these may forbid breaking, and the table as a
  // whole may break although it has only six rows. Row 5 lies outside the span and stays whole.
  // "f" lands at x: 1 because the span occupies column 0.
  std::vector<std::vector<model::TableCell>> spans{{cell("tall", 5), cell("b")}, {cell("c")}, {cell("d")}, {cell("e")}, {cell("f")}, {cell("g"), cell("h")}};
  const std::string spanned = block_markup(w, {table_of(spans)});
  EXPECT_NE(spanned.find("table.cell(x: 0, y: 0, rowspan: 5)["), std::string::npos);
  EXPECT_NE(spanned.find("table.cell(x: 1, y: 4)["), std::string::npos);
  EXPECT_NE(spanned.find("table.cell(x: 0, y: 5, breakable: false)"), std::string::npos);
  EXPECT_EQ(spanned.find("(left, left), breakable: false"), std::string::npos);
}

TEST(Tables, AlignmentsCaptionsAndNesting) {
  MainWriter w = writer();
  model::TableColumn right;
  right.align = model::Align::Right;
  model::TableCell centred = cell("c");
  centred.align = model::Align::Center;
  model::TableCell same = cell("s");
  // This equals the alignment of its column, so the cell writes no align argument. The centred
  // cell differs from its column and does.
  same.align = model::Align::Right;
  model::TableCell wide = cell("w");
  wide.colspan = 2;
  const model::Table t = table_of({{centred, same}, {wide}}, 0, {model::TableColumn{}, right});
  EXPECT_EQ(block_markup(w, {t}),
            "#table-block(align: (left, right), breakable: false, cells: (\n"
            "  table.cell(x: 0, y: 0, align: center, breakable: false)[#\"c\"],\n"
            "  table.cell(x: 1, y: 0, breakable: false)[#\"s\"],\n"
            "  table.cell(x: 0, y: 1, colspan: 2, breakable: false)[#\"w\"],\n))\n\n");
  const model::Table small = table_of({{cell("a")}});
  // In the second item the table comes after a quotation and gets follows: true; in the first it
  // opens the item and does not. Being inside a list makes both nested.
  const Block list = Block::List{false, {{small}, {Block::BlockQuote{{paragraph("q")}}, small}}};
  const std::string markup = block_markup(w, {list});
  EXPECT_EQ(markup,
            "#list-block(ordered: false, nested: false, [#table-block(align: (left,), breakable: false, nested: true, "
            "cells: (\n"
            "  table.cell(x: 0, y: 0, breakable: false)[#\"a\"],\n))\n\n], [#block-quote[\n#\"q\"\n\n]\n\n"
            "#table-block(follows: true, align: (left,), breakable: false, nested: true, cells: (\n"
            "  table.cell(x: 0, y: 0, breakable: false)[#\"a\"],\n))\n\n], )\n\n");
  // A table in a footnote is nested too.
  w.out.clear();
  write_inline_markup(w, {Inline::Footnote{{small}}});
  EXPECT_NE(w.out.find(", nested: true"), std::string::npos);
}

TEST(Lists, FollowsAndNesting) {
  MainWriter w = writer();
  const Block empty = Block::List{true, {}};
  // A list without items is still written and still counts as a display for the next one.
  EXPECT_EQ(block_markup(w, {empty, empty}),
            "#list-block(ordered: true, nested: false, )\n\n#list-block(ordered: true, nested: false, follows: true, )\n\n");
  const Block nested = Block::List{false, {{paragraph("a"), Block::List{true, {{paragraph("b")}}}, paragraph("c")}}};
  EXPECT_EQ(block_markup(w, {nested}),
            "#list-block(ordered: false, nested: false, [#\"a\"\n\n#list-block(ordered: true, nested: true, [#\"b\"\n\n], )\n\n"
            "#\"c\"\n\n], )\n\n");
  EXPECT_TRUE(w.follows_display);
  // Both depths must be back at 0 after nested lists. A container depth left over would, for
  // example, set later page pictures inline.
  EXPECT_EQ(w.list_depth, 0u);
  EXPECT_EQ(w.container_depth, 0u);
}

TEST(SectionBody, ColumnRunsAroundTables) {
  MainWriter w = writer();
  w.columns_mode = true;
  const std::vector<Block> blocks{paragraph("a"), table_of({{cell("t")}}), paragraph("b")};
  // The two numbers are the section and the index of the first block given. The places in at:
  // arguments are counted on from there.
  write_section_body(w, 2, 1, blocks, false, nullptr);
  // A table ends the column run and is set across the full width, after which a new run opens.
  // Runs cannot simply enclose the whole section.
  EXPECT_EQ(w.out,
            "#columns-block[\n#\"a\"\n\n]\n\n#table-block(align: (left,), breakable: false, cells: (\n"
            "  table.cell(x: 0, y: 0, breakable: false)[#\"t\"],\n))\n\n#columns-block[\n#\"b\"\n\n]\n\n");
  // The place is cleared at the end, so that markup written later does not carry the position of
  // the last block.
  EXPECT_FALSE(w.current_block);
  // A pending opening paragraph opens the first run; a beside picture in a run is set inline.
  w.out.clear();
  const std::vector<Inline> opening{text("Hello there you")};
  const std::vector<Block> run{picture_block("p.png", Placement::Beside), paragraph("b")};
  // The opening paragraph is not part of the blocks and does not shift their numbering: the
  // picture, first in the list, is still at (2, 1).
  write_section_body(w, 2, 1, run, true, &opening);
  EXPECT_EQ(w.out,
            "#columns-block[\n#opening-paragraph(\"H\", lead: \"ello there you\")[]\n\n"
            "#image-block(read(\"/assets/p.png\", encoding: none), alt: none, caption: none, at: (2, 1))\n\n#\"b\"\n\n]\n\n");
}

TEST(SectionBody, NotesInColumnRunsAreCitedByTheRunsForm) {
  MainWriter w = writer();
  w.columns_mode = true;
  const Block noted = Block::Paragraph{{text("a"), Inline::Footnote{{paragraph("n")}}}};
  const std::vector<Block> blocks{noted, table_of({{cell("t")}}), noted};
  write_section_body(w, 2, 1, blocks, false, nullptr);
  // Both runs cite their notes by the run's form.
  EXPECT_EQ(w.out.find("#footnote["), std::string::npos) << w.out;
  std::size_t cited = 0;
  // Each search starts one past the last hit, so the loop ends after the final one. Two hits mean
  // one for each run, on either side of the table.
  for (std::size_t at = w.out.find("#column-note[#\"n\"]"); at != std::string::npos; at = w.out.find("#column-note[", at + 1)) ++cited;
  EXPECT_EQ(cited, 2u) << w.out;
  // Outside columns a note is the engine's own.
  MainWriter plain = writer();
  // The view holds just the first block, whose note now takes the ordinary form because this
  // writer has no column mode.
  write_section_body(plain, 2, 1, std::span<const Block>(blocks).first(1), false, nullptr);
  EXPECT_NE(plain.out.find("#footnote[#\"n\"]"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("#column-note["), std::string::npos) << plain.out;
}

TEST(SectionBody, ColumnsUnderSubheadingsAndBesideIndent) {
  MainWriter w = writer();
  w.columns_under_subheadings = true;
  const std::vector<Block> blocks{paragraph("a"), Block::Heading{1, {text("h")}}, paragraph("b"),
                                  picture_block("f.png", Placement::Page), picture_block("p.png", Placement::Beside), paragraph("c")};
  // Columns start only after the subheading, so "a" stays at full width. The page picture closes
  // the run and keeps its placement; the beside picture opens the next run and loses its own.
  // Counting from 0, they are at (0, 3) and (0, 4).
  write_section_body(w, 0, 0, blocks, false, nullptr);
  EXPECT_EQ(w.out,
            "#\"a\"\n\n#subheading(level: 1)[#\"h\"]\n\n#columns-block[\n#\"b\"\n\n]\n\n"
            "#image-block(read(\"/assets/f.png\", encoding: none), alt: none, caption: none, at: (0, 3), placement: \"page\")\n\n"
            "#columns-block[\n#image-block(read(\"/assets/p.png\", encoding: none), alt: none, caption: none, at: (0, 4))\n\n"
            "#\"c\"\n\n]\n\n");
  // Outside columns the beside picture looks back past the page picture to the paragraph.
  MainWriter plain = writer();
  // Dropping the first two blocks removes the subheading. The paragraph "b" before the page
  // picture is what makes indent-first true.
  write_section_body(plain, 0, 0, std::span<const Block>(blocks).subspan(2), false, nullptr);
  EXPECT_NE(plain.out.find("placement: \"beside\", indent-first: true)[#\"c\"\n\n]\n\n"), std::string::npos);
}

}  // namespace
}  // namespace marrowleaf::typeset
