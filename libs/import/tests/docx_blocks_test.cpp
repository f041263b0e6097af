// Block building from paragraph records (verse, tables, groups, captions, scene breaks) and the
// heading marks of whole documents.
#include "docx/structure/blocks.h"

#include <gtest/gtest.h>

#include "docx/inline_runs.h"
#include "docx/structure/build.h"
#include "docx/structure/phases.h"
#include "support/docx_render.h"
#include "support/markdown_support.h"

namespace marrowleaf::import::docx {
namespace {

// The text is computed from the stored runs, after the move, so the two agree. The other fields
// keep their defaults, and tests set those they need.
ParagraphInfo rec(std::vector<RunItem> runs) {
  ParagraphInfo p;
  p.item.runs = std::move(runs);
  p.text = runs_plain_text(p.item.runs);
  return p;
}
ParagraphInfo rec(const std::string& text) { return rec({plain_text_item(text)}); }
RunItem br() { return plain_break(); }

// Builds one verse block from all the records and joins its lines with "|", so an empty line shows
// as two bars together. "@n" is added only if the block has indents, which must then be as many as
// the lines.
std::string verse_of(std::vector<ParagraphInfo> records, std::uint64_t gap = 0) {
  model::Block b = verse_block(records, 0, records.size(), gap);
  const auto& v = *b.get_if<model::Block::Verse>();
  std::string out;
  for (std::size_t i = 0; i < v.lines.size(); ++i) {
    if (i) out += "|";
    out += model::plain_text(v.lines[i]);
    if (!v.indents.empty()) out += "@" + std::to_string(v.indents[i]);
  }
  return out;
}

TEST(DocxBlocks, Verse) {
  // One break starts a new line; two in a row leave an empty line between b and c.
  EXPECT_EQ(verse_of({rec({plain_text_item("a"), br(), plain_text_item("b"), br(), br(), plain_text_item("c")})}),
            "a|b||c");
  std::vector<ParagraphInfo> spaced{rec("1"), rec("2"), rec("3"), rec("4")};
  // Only the last record has space before it, and that alone opens a new stanza.
  spaced[3].item.space_before = 240;
  EXPECT_EQ(verse_of(spaced), "1|2|3||4");
  std::vector<ParagraphInfo> gap{rec("1"), rec("2")};
  // Two blank paragraphs against a usual gap of one, passed as the second argument, also open a
  // stanza.
  gap[1].blank_before = 2;
  EXPECT_EQ(verse_of(gap, 1), "1||2");
  std::vector<ParagraphInfo> indented{rec("a"), rec("b"), rec("c"), rec("d")};
  // In steps of 360, 540 is 1.5 and is expected as 2, while 2880 is 8 and is expected as 6.
  const std::int64_t lefts[] = {0, 360, 540, 2880};
  for (int i = 0; i < 4; ++i) indented[i].item.left = lefts[i];
  EXPECT_EQ(verse_of(indented), "a@0|b@1|c@2|d@6");
  std::vector<ParagraphInfo> based{rec("a"), rec("b")};
  // Indents count from the smallest one in the verse: 1080 - 720 = 360, one step, and the first
  // line stands at 0.
  based[0].item.left = 720;
  based[1].item.left = 1080;
  EXPECT_EQ(verse_of(based), "a@0|b@1");
  // Paragraphs with breaks inside are stanzas of their own, so an empty line parts them although
  // there is no gap. The one-line paragraphs above stay together.
  EXPECT_EQ(verse_of({rec({plain_text_item("a"), br(), plain_text_item("b")}),
                      rec({plain_text_item("c"), br(), plain_text_item("d")})}),
            "a|b||c|d");
  // A paragraph of only a break and a space leaves no line at the start of the verse.
  EXPECT_EQ(verse_of({rec({br(), plain_text_item(" ")}), rec("x")}), "x");
}

// An empty text gives a cell without any runs, which the table without columns below relies on.
StoryTableCell cell(const std::string& text, std::uint64_t column, Alignment a, std::uint32_t colspan = 1) {
  StoryTableCell c;
  if (!text.empty()) c.content.push_back(plain_text_item(text));
  c.column = column;
  c.colspan = colspan;
  c.alignment = a;
  return c;
}

TEST(DocxBlocks, TableColumnAlignment) {
  // Gives one letter for each column, so the comparison also checks how many columns the table
  // gets.
  auto aligns = [](const StoryTable& t) {
    model::Block b = table_block(t);
    std::string out;
    for (const model::TableColumn& c : b.get_if<model::Table>()->columns) out += model::kAlignNames[static_cast<int>(c.align)][0];
    return out;
  };
  StoryTable t;
  t.columns = 1;
  t.rows = {{cell("a", 0, Alignment::Center)}, {cell("b", 0, Alignment::Center)}, {cell("c", 0, Alignment::End)}};
  // Two centred cells outvote one set to End.
  EXPECT_EQ(aligns(t), "c");
  t.rows.push_back({cell("d", 0, Alignment::End)});
  // The fourth row makes it two against two, and a tie falls back to "l".
  EXPECT_EQ(aligns(t), "l");
  StoryTable header;
  header.columns = 1;
  header.header_rows = 1;
  header.rows = {{cell("H", 0, Alignment::Center)}, {cell("b", 0, Alignment::Start)}};
  // The header row has no vote while there are body rows: the only body cell is set to Start.
  EXPECT_EQ(aligns(header), "l");
  header.header_rows = 2;
  header.rows = {{cell("H", 0, Alignment::Center)}, {cell("I", 0, Alignment::Center)}};
  // With both rows in the header no body row is left, so the header cells decide.
  EXPECT_EQ(aligns(header), "c");
  StoryTable empty;
  // A table that states no columns still gets one, and its empty cell set to End does not sway it.
  empty.columns = 0;
  empty.rows = {{cell("", 0, Alignment::End)}};
  EXPECT_EQ(aligns(empty), "l");
  // A spanning cell keeps its own alignment only where it differs; a single-column cell never.
  StoryTable spans;
  spans.columns = 2;
  spans.rows = {{cell("wide", 0, Alignment::Center, 2)}, {cell("x", 0, Alignment::Justify), cell("y", 1, Alignment::End)},
                {cell("j", 0, Alignment::Justify, 2)}};
  model::Block b = table_block(spans);
  const model::Table& m = *b.get_if<model::Table>();
  EXPECT_EQ(m.rows[0][0].align, model::Align::Center);
  EXPECT_EQ(m.rows[1][1].align, std::nullopt);
  // This cell spans two columns as "wide" does, but Justify leaves it without an alignment of its
  // own.
  EXPECT_EQ(m.rows[2][0].align, std::nullopt);
}

// The marks are all default, so no record is a heading. The notes add up from call to call, which
// is why the tests clear them in between.
std::string blocks_of(std::vector<ParagraphInfo> records, bool body, StructureNotes& notes, std::uint64_t gap = 0) {
  std::vector<HeadingMark> marks(records.size());
  return mdtest::render(paragraphs_to_blocks(records, marks, 0, records.size(), gap, body, notes));
}

TEST(DocxBlocks, Sequence) {
  auto list_item = [](const std::string& t, ListKind k) {
    ParagraphInfo p = rec(t);
    p.item.list = k;
    return p;
  };
  auto role = [](ParagraphInfo p, StyleRole r) {
    p.item.role = r;
    return p;
  };
  StructureNotes notes;
  // The break at the start is dropped because nothing stands before it, and "* * *" followed by
  // "#" makes a single break.
  EXPECT_EQ(blocks_of({rec("* * *"), rec("a"), rec("* * *"), rec("#"), rec("b")}, false, notes), "p(\"a\") ; break ; p(\"b\")");
  // A change of list kind ends one list and starts another.
  EXPECT_EQ(blocks_of({list_item("1", ListKind::Numbered), list_item("2", ListKind::Bulleted)}, false, notes),
            "ol[p(\"1\")] ; list[p(\"2\")]");
  // A typed break splits a list even if both sides are numbered.
  EXPECT_EQ(blocks_of({list_item("1", ListKind::Numbered), rec("***"), list_item("2", ListKind::Numbered)}, false, notes),
            "ol[p(\"1\")] ; break ; ol[p(\"2\")]");
  ParagraphInfo q2 = role(rec("q2"), StyleRole::Quotation);
  // Three blanks against a usual gap of one: the quotation is cut in two by a scene break, and the
  // break leaves a note.
  q2.blank_before = 3;
  EXPECT_EQ(blocks_of({role(rec("q1"), StyleRole::Quotation), q2}, false, notes, 1), "quote[p(\"q1\")] ; break ; quote[p(\"q2\")]");
  EXPECT_EQ(notes.pending.size(), 1u);
  notes.pending.clear();
  ParagraphInfo v2 = role(rec("v2"), StyleRole::Verse);
  // The same gap inside verse only makes an empty line in the one block, without a note.
  v2.blank_before = 3;
  EXPECT_EQ(blocks_of({role(rec("v1"), StyleRole::Verse), v2}, false, notes, 1), "verse[\"v1\" /  / \"v2\"]");
  EXPECT_TRUE(notes.pending.empty());
  // A large gap after text: a scene break and a note with the first six words.
  ParagraphInfo after = rec("one two three four five six seven");
  after.blank_before = 2;
  ParagraphInfo six = rec("one two three four five six");
  six.blank_before = 2;
  EXPECT_EQ(blocks_of({rec("x"), after, six}, false, notes), "p(\"x\") ; break ; p(\"one two three four five six seven\") ; break ; p(\"one two three four five six\")");
  ASSERT_EQ(notes.pending.size(), 2u);
  // The ellipsis stands only where words were cut: seven words get one, exactly six do not.
  EXPECT_EQ(notes.pending[0].words, "one two three four five six\u2026");
  // The index is that of the break itself: p("x") is block 0, the break is block 1.
  EXPECT_EQ(notes.pending[0].block, 1u);
  EXPECT_EQ(notes.pending[1].words, "one two three four five six");
  notes.pending.clear();
  // A typed break followed by a gap: one break, no note.
  ParagraphInfo gapped = rec("y");
  gapped.blank_before = 4;
  EXPECT_EQ(blocks_of({rec("x"), rec("* * *"), gapped}, false, notes), "p(\"x\") ; break ; p(\"y\")");
  EXPECT_TRUE(notes.pending.empty());
  // Alignment is kept in a chapter body for unstyled paragraphs only.
  ParagraphInfo centred = rec("c");
  centred.item.alignment = Alignment::Center;
  centred.centred = true;
  std::vector<HeadingMark> marks(1);
  // This call and the next differ only in the body argument, so the flag alone decides whether
  // "align" is kept.
  auto body_blocks = paragraphs_to_blocks({centred}, marks, 0, 1, 0, true, notes);
  EXPECT_EQ(body_blocks[0].get_if<model::Block::Paragraph>()->extra.count("align"), 1u);
  auto front_blocks = paragraphs_to_blocks({centred}, marks, 0, 1, 0, false, notes);
  EXPECT_EQ(front_blocks[0].get_if<model::Block::Paragraph>()->extra.count("align"), 0u);
  // Page breaks inside a body are counted, not the first paragraph's.
  std::vector<ParagraphInfo> pages{rec("a"), rec("b"), rec("c")};
  for (auto& p : pages) p.page_break = true;
  // Fresh notes, so that the count comes from this call alone.
  StructureNotes counted;
  blocks_of(pages, true, counted);
  EXPECT_EQ(counted.page_breaks.count, 2u);
}

TEST(DocxBlocks, ParagraphBlocksAndCaptions) {
  PictureItem pic;
  pic.name = "p.png";
  RunItem inline_pic;
  inline_pic.payload = pic;
  // Set after inline_pic has taken its copy, so only the second item is placed beside the text.
  // Moving this line up would make both the same.
  pic.layout.placement = model::Placement::Beside;
  RunItem beside;
  beside.payload = pic;
  JoinedBreaks joined;
  // A picture in the line splits the paragraph in two around it.
  EXPECT_EQ(mdtest::render(paragraph_blocks({plain_text_item("A"), inline_pic, plain_text_item("B")}, 3, &joined)),
            "p(\"A\") ; image<p.png> ; p(\"B\")");
  // Pictures placed beside the text go ahead of it, and the text stays one paragraph.
  EXPECT_EQ(mdtest::render(paragraph_blocks({plain_text_item("A"), beside, beside, plain_text_item(" B")}, 3, &joined)),
            "image<p.png> ; image<p.png> ; p(\"A B\")");
  // A paragraph of nothing but a break gives no block and is not counted as joined.
  EXPECT_EQ(mdtest::render(paragraph_blocks({br()}, 3, &joined)), "");
  EXPECT_EQ(joined.count, 0u);
  paragraph_blocks({plain_text_item("a"), br(), plain_text_item("b"), br(), plain_text_item("c")}, 8, &joined);
  paragraph_blocks({plain_text_item("a"), br()}, 9, &joined);
  // Counts paragraphs, not breaks: the two breaks in paragraph 8 count once, and the trailing
  // break in paragraph 9 does not count.
  EXPECT_EQ(joined.count, 1u);
  EXPECT_EQ(joined.first, 8u);
  ParagraphInfo image = rec({inline_pic});
  ParagraphInfo caption = rec("The caption");
  caption.item.role = StyleRole::Caption;
  StructureNotes notes;
  std::vector<HeadingMark> two(2);
  auto captioned = paragraphs_to_blocks({image, caption}, two, 0, 2, 0, true, notes);
  // The caption paragraph moves into the image block, so one block is left of the two records.
  ASSERT_EQ(captioned.size(), 1u);
  EXPECT_EQ(mdtest::render(*captioned[0].get_if<model::Block::Image>()->caption), "\"The caption\"");
  // A page break between picture and caption keeps them apart, and the caption becomes an ordinary
  // paragraph.
  caption.page_break = true;
  EXPECT_EQ(blocks_of({image, caption}, true, notes), "image<p.png> ; p(\"The caption\")");
  // The text alone would be a typed scene break, but the picture in the same paragraph keeps it as
  // text.
  ParagraphInfo break_with_picture = rec({plain_text_item("* * *"), inline_pic});
  EXPECT_EQ(blocks_of({rec("a"), break_with_picture}, true, notes), "p(\"a\") ; p(\"* * *\") ; image<p.png>");
}

// Runs a document through story reading, paragraph records and heading detection, then writes the
// mark codes one after another. Only sub-headings add "." and their level. The items are moved
// out, so the stories are not used again.
std::string codes(const docxtest::DocxSpec& doc_parts) {
  docx::DocxStories s = docxtest::stories(doc_parts);
  RecordPass pass = paragraph_records(std::move(s.story.items));
  std::string out;
  for (const HeadingMark& m : detect_headings(pass.records, pass.typical_gap)) {
    out += std::to_string(m.code);
    if (m.code == kSubHeading) out += "." + std::to_string(m.level);
  }
  return out;
}

TEST(DocxMarks, Documents) {
  using namespace docxtest;
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"heading 1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"H2\"><w:name w:val=\"heading 2\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"Title\"/></w:style>";
  const std::string text = para(std::string(120, 'w'));
  auto h = [](const std::string& id, const std::string& t) { return para(t, style(id)); };
  // Each code belongs to one paragraph: "304.1030" reads 3, 0, 4.1, 0, 3, 0. A single heading 1
  // over several heading 2s gives 1 and then 3s, while heading 1s that each have a heading 2 below
  // them give pairs of 2 and 3. A Title style used twice gives 3s, used once 0.
  struct Case {
    std::string body;
    std::string codes;
  } cases[] = {
      {h("H1", "One") + text + h("H2", "Scene") + text + h("H1", "Two") + text, "304.1030"},
      {h("H1", "My Book") + h("H2", "A") + text + h("H2", "B") + text, "13030"},
      {h("H1", "Part One") + h("H2", "Chapter 1") + text + h("H1", "Part Two") + h("H2", "Chapter 2") + text, "230230"},
      {h("H1", "Arrival") + h("H2", "Dawn") + text + h("H1", "Leaving") + h("H2", "Dusk") + text, "230230"},
      {h("T", "First") + text + h("T", "Second") + text, "3030"},
      {h("T", "Only") + text, "00"},
      {para("Some opening words.") + p(r("Chapter One", "<w:b/>"), "<w:pageBreakBefore/><w:jc w:val=\"center\"/>") + text, "030"},
      {text + para("* * *", "<w:jc w:val=\"center\"/>") + text, "000"},
      {h("H1", "Chapter 1") + p(r("The Crossing", "<w:b/>")) + text + h("H1", "Chapter 2") +
           p(r("The Return", "<w:b/>")) + text,
       "350350"},
  };
  for (const Case& c : cases) {
    DocxSpec doc_parts;
    doc_parts.styles = styles;
    doc_parts.body = c.body;
    EXPECT_EQ(codes(doc_parts), c.codes) << c.body;
  }
}

}  // namespace
}  // namespace marrowleaf::import::docx

namespace marrowleaf::import::docx {
namespace {

TEST(DocxRecords, BlankCountsSizesAndGaps) {
  using namespace docxtest;
  // The size is in half-points, so 24 stands for 12 pt.
  auto sized = [](const std::string& t, int size) { return p(r(t, "<w:sz w:val=\"" + std::to_string(size) + "\"/>")); };
  const std::string table = "<w:tbl><w:tr><w:tc>" + para("cell a") + "</w:tc><w:tc>" + para("cell b") +
                            "</w:tc></w:tr></w:tbl>";
  DocxSpec doc_parts;
  doc_parts.body = sized("aaaa", 24) + "<w:p/><w:p/>" + sized("bbbb", 28) + "<w:p/>" + table + "<w:p/>" +
              para("after") + p("<w:r><w:br w:type=\"page\"/></w:r>") + "<w:p/>" + sized("big", 34);
  docx::DocxStories s = stories(doc_parts);
  RecordPass pass = paragraph_records(std::move(s.story.items));
  // The five are aaaa, bbbb, the table as one record, after, and big. Empty paragraphs and the one
  // holding only the page break make no record; they show up in blank_before and page_break of the
  // record that follows.
  ASSERT_EQ(pass.records.size(), 5u);
  std::vector<std::uint64_t> blanks;
  for (const ParagraphInfo& p : pass.records) blanks.push_back(p.blank_before);
  // Next to a table one blank paragraph less; none after a page break.
  EXPECT_EQ(blanks, (std::vector<std::uint64_t>{0, 2, 0, 0, 0}));
  EXPECT_TRUE(pass.records[4].page_break);
  // Equal text lengths at 24 and 28 half-points: the smaller is the body size; 34 is large.
  EXPECT_EQ(pass.body_size, 24);
  EXPECT_FALSE(pass.records[1].large);
  EXPECT_TRUE(pass.records[4].large);
  // Four of the five records have no blank before them, so the single gap of 2 does not set the
  // usual one.
  EXPECT_EQ(pass.typical_gap, 0u);
}

}  // namespace
}  // namespace marrowleaf::import::docx
