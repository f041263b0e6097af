// The story reader: text and its formatting, breaks, notes, fields, links, skipped content and
// the reader's warnings, over documents built in memory.
#include "docx/story.h"

#include <gtest/gtest.h>

#include "support/docx_render.h"

namespace marrowleaf::import::docx {
namespace {

using namespace docxtest;

// Wrong is a character style based on a paragraph style. The case that uses it expects plain text,
// so bold must not be inherited across the two kinds of style.
const char* kStoryStyles =
    "<w:style w:type=\"paragraph\" w:styleId=\"BoldPara\"><w:name w:val=\"Bold Body\"/><w:rPr><w:b/></w:rPr>"
    "</w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:rPr><w:b/></w:rPr>"
    "</w:style>"
    "<w:style w:type=\"character\" w:styleId=\"CharBold\"><w:name w:val=\"Strong\"/><w:rPr><w:b/></w:rPr>"
    "</w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Wrong\"><w:basedOn w:val=\"BoldPara\"/></w:style>";

// The style reference comes first and the direct formatting in `more` after it, within the same
// run properties.
std::string run_with_style(const std::string& text, const std::string& style, const std::string& more = "") {
  return r(text, "<w:rStyle w:val=\"" + style + "\"/>" + more);
}

TEST(DocxStory, TextAndFormatting) {
  // The link's text is underlined, and the case expects no emphasis from that. An underline
  // elsewhere, even in a link that has just an anchor, is read as emphasis.
  const std::string external_link = "<w:hyperlink r:id=\"web\">" + r("site", "<w:u w:val=\"single\"/>") + "</w:hyperlink>";
  // In the expected runs a letter after the closing quote marks the formatting: s strong, e
  // emphasis, r redacted, c small caps, A all caps, ^ superscript. A target in angle brackets is a
  // link, and a slash is a line break. Redaction needs a dark text colour together with a dark
  // background: the same black text without highlight or shading stays plain.
  struct Case {
    std::string body;
    std::string runs;
  } cases[] = {
      {p(r("a") + r("gone", "<w:vanish/>") + r("b")), "\"ab\""},
      {p(r("x", "<w:b/>") + run_with_style("y", "CharBold")), "\"xy\"s"},
      // A character style and a paragraph style that both set bold cancel each other.
      {p(run_with_style("y", "CharBold"), style("BoldPara")), "\"y\""},
      {p(run_with_style("y", "CharBold", "<w:b/>"), style("BoldPara")), "\"y\"s"},
      // In a heading bold is the baseline: not strong; explicitly not bold is strong.
      {p(r("T") + r("u", "<w:b w:val=\"0\"/>"), style("Heading1")), "\"T\" \"u\"s"},
      {p(run_with_style("z", "Wrong")), "\"z\""},
      {p(r("u", "<w:u/>")), "\"u\"e"},
      {p(external_link), "\"site\"<http://example.com/>"},
      {p("<w:hyperlink w:anchor=\"x\">" + r("in", "<w:u/>") + "</w:hyperlink>"), "\"in\"e"},
      {p(r("k", "<w:color w:val=\"000000\"/><w:highlight w:val=\"black\"/>")), "\"k\"r"},
      {p(r("k", "<w:color w:val=\"000000\"/><w:shd w:val=\"clear\" w:fill=\"111111\"/>")), "\"k\"r"},
      {p(r("k", "<w:color w:val=\"000000\"/>")), "\"k\""},
      {p(r("2", "<w:vertAlign w:val=\"superscript\"/>") + r("x", "<w:smallCaps/><w:caps/>")), "\"2\"^ \"x\"cA"},
      {p("<w:r><w:t>a</w:t><w:br w:type=\"column\"/><w:br/><w:br w:type=\"textWrapping\"/><w:cr/></w:r>"),
       "\"a\" / / /"},
      {p("<w:r/><w:tab/>" + r("x") + "<w:r><w:tab/><w:sym w:font=\"Wingdings\" w:char=\"F04A\"/><w:softHyphen/>"
                                     "<w:noBreakHyphen/></w:r>"),
       "\"x\t\u2766\u00AD\u2011\""},
      {p("<w:r><w:t>a</w:t>stray<w:delText>gone</w:delText></w:r><w:del><w:r><w:t>no</w:t></w:r></w:del>"
         "<w:ins><w:r><w:t>yes</w:t></w:r></w:ins>"),
       "\"ayes\""},
      {p("<m:oMath><m:r><m:t>x=1</m:t></m:r></m:oMath>"), "\"x=1\""},
      {p("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>HYPERLINK \"http://a.b/\"</w:instrText>"
         "</w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
         r("here", "<w:u/>") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + r(" after")),
       "\"here\"<http://a.b/> \" after\""},
      {p("<w:fldSimple w:instr=\" HYPERLINK \\l &quot;mark&quot; \">" + r("jump") + "</w:fldSimple>"), "\"jump\""},
      {p("<w:fldSimple w:instr='HYPERLINK \"http://open'>" + r("x") + "</w:fldSimple>"), "\"x\"<http://open>"},
      {p("<w:sdt><w:sdtPr><w:r><w:t>props</w:t></w:r></w:sdtPr><w:sdtContent>" + r("kept") +
         "</w:sdtContent></w:sdt>"),
       "\"kept\""},
      {p("<mc:AlternateContent><mc:Choice>" + r("new") + "</mc:Choice><mc:Fallback>" + r("old") +
         "</mc:Fallback></mc:AlternateContent>"),
       "\"new\""},
      {p(r("a") + "<w:r><w:footnoteReference w:id=\"5\"/></w:r>"), "\"a\""},
  };
  for (const Case& c : cases) {
    DocxSpec doc_parts;
    doc_parts.body = c.body;
    doc_parts.styles = kStoryStyles;
    // The entry resolves the r:id "web" of the external link case. It is added to every case,
    // where the others simply do not refer to it.
    doc_parts.rels.push_back({"web", "http://x/hyperlink", "http://example.com/", true});
    DocxStories s = stories(doc_parts);
    // The body is added to the failure message because the cases have no names.
    EXPECT_EQ(render_items(s.story.items), c.runs) << c.body;
  }
}

TEST(DocxStory, ParagraphsBreaksAndProperties) {
  DocxSpec doc_parts;
  doc_parts.styles = kStoryStyles;
  // The six paragraphs give seven items, because a page break between two texts splits its
  // paragraph. Paragraph numbers start at 1, while the items are indexed from 0.
  doc_parts.body = p(r("x"), "<w:outlineLvl w:val=\"0\"/>") + p(r("y"), "<w:outlineLvl w:val=\"9\"/>") +
              p("<w:r><w:br w:type=\"page\"/><w:t>first</w:t></w:r>") +
              p("<w:r><w:t>one</w:t><w:br w:type=\"page\"/><w:t>two</w:t></w:r>") +
              "<w:pPr><w:p/></w:pPr>" + p(r("ind"), "<w:ind w:left=\"99999\" w:firstLine=\"-99999\"/>");
  DocxStories s = stories(doc_parts);
  const auto& items = s.story.items;
  ASSERT_EQ(items.size(), 7u);
  // Outline level 0 makes a heading without any heading style, while level 9 stands for body text
  // and gives no role.
  EXPECT_EQ(items[0].role, StyleRole::Heading);
  EXPECT_EQ(items[1].role, StyleRole::None);
  // A break before any text of the paragraph does not split it, as that would leave an empty item;
  // it becomes a flag on the paragraph.
  EXPECT_TRUE(items[2].page_break_before);
  EXPECT_EQ(render_runs(items[2].runs), "\"first\"");
  EXPECT_FALSE(items[3].page_break_before);
  EXPECT_EQ(render_runs(items[3].runs), "\"one\"");
  EXPECT_TRUE(items[4].page_break_before);
  // Both halves of the split paragraph keep the same paragraph number, so warnings that name a
  // paragraph still match the count in Word. The flag sits on the second half.
  EXPECT_EQ(items[4].paragraph, items[3].paragraph);
  EXPECT_EQ(render_runs(items[4].runs), "\"two\"");
  EXPECT_EQ(items[5].paragraph, 5u);  // a pPr outside a paragraph is read as body: its p counts
  // Indents are clamped on both sides: 99999 becomes 31680 and -99999 becomes -31680.
  EXPECT_EQ(items[6].left, 31680);
  EXPECT_EQ(items[6].first_line, -31680);
}

TEST(DocxStory, NotesAndCustomMarks) {
  DocxSpec doc_parts;
  // Two footnotes share the id 1, and their texts are expected joined in file order. Footnote 2
  // refers to footnote 1 from inside itself, and that inner reference adds nothing, so notes do
  // not nest.
  doc_parts.footnotes =
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
      "<w:footnote w:id=\"1\">" + para("First part.") + "</w:footnote>"
      "<w:footnote w:id=\"1\">" + para("Second part.") + "</w:footnote>"
      "<w:footnote w:id=\"2\">" + p(r("See") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>") +
      p("<w:r><w:object/></w:r>") + "</w:footnote>";
  // The endnote also has the id 1, which shows that footnotes and endnotes are looked up
  // separately.
  doc_parts.endnotes = "<w:endnote w:id=\"1\">" + p("<w:r><w:object/></w:r>") + "</w:endnote>";
  // The custom mark "*" follows the reference in the same run and is dropped from the text, since
  // the note takes its place.
  doc_parts.body = p(r("a") + "<w:r><w:footnoteReference w:customMarkFollows=\"1\" w:id=\"1\"/><w:t>*</w:t></w:r>" +
                r(" b") + "<w:r><w:footnoteReference w:id=\"2\"/></w:r><w:r><w:endnoteReference w:id=\"1\"/></w:r>");
  DocxStories s = stories(doc_parts);
  EXPECT_EQ(render_items(s.story.items), "\"a\" [note: First part. Second part.] \" b\" [note: See] [note:]");
  EXPECT_EQ(messages(s.warnings),
            (std::vector<std::string>{
                "In a footnote: an embedded object (e.g. a spreadsheet or formula) was skipped.",
                "In an endnote: an embedded object (e.g. a spreadsheet or formula) was skipped."}));
  // A warning from inside a note has no body paragraph to point to: its location is 0 and the
  // message names the kind of note instead.
  EXPECT_EQ(s.warnings[0].location, 0u);
  // The two skipped objects, one in a footnote and one in an endnote, are counted together.
  EXPECT_EQ(s.note_warnings, 2u);
}

TEST(DocxStory, SkippedContentAndWarnings) {
  DocxSpec doc_parts;
  // The deleted paragraph gives no item and takes no number: "two" is paragraph 4 and "broken" is
  // paragraph 5. That is why the damage is reported after paragraph 5.
  doc_parts.body = para("one") + p("<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + para("boxed") +
                              "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>") +
              p("<w:r><w:drawing><wp:inline><a:graphic><c:chart r:id=\"x\"/></a:graphic></wp:inline></w:drawing></w:r>") +
              "<w:del>" + para("deleted") + "</w:del>" + para("two") + "<w:p><w:r><w:t>broken";
  // The end tag matches no open element and stops the reading. The expected message holds its byte
  // position, 524, so a change to the XML before it, even in length alone, changes that number.
  doc_parts.document = "<w:document xmlns:w=\"w\"><w:body>" + doc_parts.body + "</w:oops>";
  DocxStories s = stories(doc_parts);
  // The text of the paragraph that was never closed is kept. The text box and the chart leave
  // empty items, so their paragraphs still count.
  EXPECT_EQ(render_items(s.story.items), "\"one\" |  |  | \"two\" | \"broken\"");
  // The warnings follow the order of the document, and the one about tracked changes comes once at
  // the end, after the damage.
  EXPECT_EQ(messages(s.warnings),
            (std::vector<std::string>{
                "Paragraph 2: the text in a text box was skipped. Move it into the text if it belongs to the book.",
                "Paragraph 3: a drawing that is not a picture (shape, chart or SmartArt) was skipped.",
                "The document is damaged after paragraph 5 (an end tag that does not match the open element at byte "
                "524); the rest could not be read.",
                "The manuscript contains tracked changes. They were accepted; check the text if some changes were "
                "meant to be rejected."}));
  // A chunk in another format (HTML pasted by another program) is named, and its text is not read.
  DocxSpec chunk;
  chunk.body = para("one") + "<w:altChunk r:id=\"c1\"/>" + para("two");
  chunk.rels.push_back({"c1", "http://x/aFChunk", "chunk.htm"});
  // The relationship's target "chunk.htm" is relative to the main document, so the part lies under
  // word/.
  chunk.parts["word/chunk.htm"] = "<html><body><p>Secret confession</p></body></html>";
  DocxStories with_chunk = stories(chunk);
  // The chunk leaves no item between the two paragraphs. Its warning names paragraph 1, the last
  // one read before it.
  EXPECT_EQ(render_items(with_chunk.story.items), "\"one\" | \"two\"");
  EXPECT_EQ(messages(with_chunk.warnings),
            (std::vector<std::string>{"Paragraph 1: a part of the document in another format (HTML or RTF that "
                                      "another program put into it) was skipped: its text is not imported. Paste "
                                      "it into the document as text if it belongs to the book."}));
  EXPECT_EQ(with_chunk.warnings[0].kind, WarningKind::AlternativeFormatSkipped);
  EXPECT_EQ(with_chunk.alternative_chunks, 1u);
}

TEST(DocxStory, ContentsFieldsAndTheUnclosedOne) {
  // Begin, instruction and separator stand in one run, so the field has reached its result before
  // the first entry's text is read.
  const std::string toc_begin =
      "<w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>TOC \\o</w:instrText>"
      "<w:fldChar w:fldCharType=\"separate\"/></w:r>";
  const std::string toc_end = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  DocxSpec closed;
  // Entry 2 carries no field markup of its own. It is flagged because it lies between the
  // separator in the first paragraph and the end mark in the third.
  closed.body = p(toc_begin + r("Entry 1")) + para("Entry 2") + p(r("Entry 3") + toc_end) + para("Body");
  DocxStories a = stories(closed);
  std::vector<bool> flags;
  for (const StoryItem& item : a.story.items) flags.push_back(item.in_contents);
  EXPECT_EQ(flags, (std::vector<bool>{true, true, true, false}));
  // Never closed: only the paragraph where it reached its result keeps the flag.
  DocxSpec open;
  // The end mark is left out. Without the special treatment, one unclosed field would mark the
  // rest of the book as contents.
  open.body = p(toc_begin + r("Entry 1")) + para("Body") + para("More");
  DocxStories b = stories(open);
  flags.clear();
  for (const StoryItem& item : b.story.items) flags.push_back(item.in_contents);
  EXPECT_EQ(flags, (std::vector<bool>{true, false, false}));
}

TEST(DocxStory, ManyOpenFieldsStayCheap) {
  std::string body = "<w:p>";
  // Each field is opened and brought to its result but not closed, so 20000 of them are open when
  // the text arrives. Work that grew with the number of open fields at each step would make this
  // test very slow; there is no explicit time limit.
  for (int i = 0; i < 20000; ++i) body += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
  body += r("visible") + "</w:p>";
  DocxSpec doc_parts;
  doc_parts.body = body;
  DocxStories s = stories(doc_parts);
  EXPECT_EQ(render_items(s.story.items), "\"visible\"");
}

TEST(DocxStory, SectionGeometry) {
  // The sizes in the XML are twentieths of a point and the geometry is in EMU, 635 to one. The
  // first case gives a width of (12240 - 1440 - 1440) * 635 = 5943600, a height of (15840 - 1440 -
  // 1440) * 635 = 8229600 and a left margin of 1440 * 635 = 914400. Without a page height the
  // geometry keeps its defaults, and values that would overflow stop at the limits of int64_t.
  struct Case {
    std::string sect;
    SectionGeometry geometry;
  } cases[] = {
      {"<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:left=\"1440\" w:right=\"1440\" w:top=\"1440\" "
       "w:bottom=\"1440\" w:gutter=\"0\"/></w:sectPr>",
       {5943600, 8229600, 914400}},
      {"<w:sectPr><w:pgSz w:w=\"1000\"/></w:sectPr>", {}},
      {"<w:sectPr/>", {}},
      {"<w:sectPr><w:pgSz w:w=\"9223372036854775807\" w:h=\"9223372036854775807\"/><w:pgMar w:left=\"-9223372036854775807\" "
       "w:right=\"0\"/></w:sectPr>",
       {INT64_MAX, INT64_MAX, INT64_MIN}},
  };
  for (const Case& c : cases) {
    DocxSpec doc_parts;
    doc_parts.body = para("x") + c.sect;
    DocxStories s = stories(doc_parts);
    // The later checks index the first section, so a wrong count has to end the test here.
    ASSERT_EQ(s.story.sections.size(), 1u) << c.sect;
    EXPECT_EQ(s.story.sections[0].text_width, c.geometry.text_width) << c.sect;
    EXPECT_EQ(s.story.sections[0].text_height, c.geometry.text_height) << c.sect;
    EXPECT_EQ(s.story.sections[0].left_margin, c.geometry.left_margin) << c.sect;
  }
  DocxSpec in_paragraph;
  // Section properties inside a paragraph end the section with that paragraph. A continuous
  // section does not count as a break, while one without a type does.
  in_paragraph.body = p(r("a"), "<w:sectPr><w:type w:val=\"continuous\"/></w:sectPr>") +
                      p(r("b"), "<w:sectPr/>") + para("c");
  DocxStories s = stories(in_paragraph);
  ASSERT_EQ(s.story.items.size(), 3u);
  EXPECT_FALSE(s.story.items[0].section_break_after);
  EXPECT_TRUE(s.story.items[1].section_break_after);
  // Sections are counted from 0, and the continuous one counts too: "a" is in section 0, "b" in 1
  // and "c" in 2.
  EXPECT_EQ(s.story.items[2].section, 2u);
}

}  // namespace
}  // namespace marrowleaf::import::docx
