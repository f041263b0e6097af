// Word tables at their end (kept, flattened or dropped, with spans and merges) and drawings
// (pictures read once per target, their warnings, and the layout from Word's size and wrapping).
#include <gtest/gtest.h>

#include "docx/story.h"
#include "support/docx_render.h"
#include "support/markdown_support.h"

namespace marrowleaf::import::docx {
namespace {

using namespace docxtest;

// The properties element is written only when there is something in it, so the plain cells also
// cover a cell with no properties at all. Content must be whole paragraphs or tables.
std::string cell_xml(const std::string& content, const std::string& tcpr = "") {
  return "<w:tc>" + (tcpr.empty() ? "" : "<w:tcPr>" + tcpr + "</w:tcPr>") + content + "</w:tc>";
}
std::string row(const std::string& cells, const std::string& trpr = "") {
  return "<w:tr>" + (trpr.empty() ? "" : "<w:trPr>" + trpr + "</w:trPr>") + cells + "</w:tr>";
}
// There is no column grid here, so the number of columns has to come from the rows themselves.
std::string table(const std::string& rows) { return "<w:tbl><w:tblPr/>" + rows + "</w:tbl>"; }
// A table with a column grid of that many columns; a revision's older grid does not count.
std::string gridded_table(int columns, const std::string& rows) {
  std::string grid = "<w:tblGrid>";
  for (int i = 0; i < columns; ++i) grid += "<w:gridCol w:w=\"2000\"/>";
  // The older grid adds four columns inside the newer one. Were they counted, the table with two
  // columns would have six, and the widths its spans are cut to would be wrong.
  grid += "<w:tblGridChange w:id=\"1\"><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>"
          "</w:tblGridChange></w:tblGrid>";
  return "<w:tbl><w:tblPr/>" + grid + rows + "</w:tbl>";
}

// "columns/header: row; row" with each cell as column+colspan x rowspan: runs.
std::string render_table(const StoryTable& t) {
  // For example, "2/0: [ 0+1x3(\"a\" / \"c\") 1+1x1(\"b\") ]" is a table of two columns without
  // header rows; its first cell starts in column 0, is one column wide and covers three rows.
  // Cells covered by a merge from above are not listed, so a later row can start at column 1.
  std::string out = std::to_string(t.columns) + "/" + std::to_string(t.header_rows) + ":";
  for (const auto& r : t.rows) {
    out += " [";
    for (const StoryTableCell& c : r) {
      out += " " + std::to_string(c.column) + "+" + std::to_string(c.colspan) + "x" + std::to_string(c.rowspan) +
             "(" + render_runs(c.content) + ")";
    }
    out += " ]";
  }
  return out;
}

// List 1 is numbered and list 2 is bulleted. Each instance has the same id as its abstract
// numbering, so `numbered` can use either number directly.
const char* kListNumbering =
    "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>";

// The level is 0, the one level for which the numberings above define a format.
std::string numbered(const std::string& text, int id) {
  return para(text, "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + std::to_string(id) + "\"/></w:numPr>");
}

// Cells "c0" … of one paragraph each.
std::string many_cells(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += cell_xml(para("c" + std::to_string(i)));
  return out;
}
// The rendering of cells "c{from}" … "c{to - 1}" in columns from `first`.
std::string numbered_cells(int first, int to) {
  std::string out;
  for (int i = first; i < to; ++i) {
    // With `first` above 0 the texts lag one behind the columns, because an empty column stands
    // before the cells: column 1 holds "c0". With `first` at 0 the column and the text have the
    // same number. A start above 1 would not fit this shift.
    out += " " + std::to_string(i) + "+1x1(\"c" + std::to_string(i - (first > 0 ? 1 : 0)) + "\")";
  }
  return out;
}
const char* kColumnsCut =
    "Paragraph 1: a table could not be kept in full: it had more than 64 columns, so it was cut to that many, the "
    "text of the cells past them following the table, a paragraph for each row.";
// The paragraph after a cut table: cells "c{from}" … "c{to - 1}" set apart by middle dots.
std::string cut_cells(int from, int to) {
  std::string out = "table |";
  // The dot is a run of its own between two cells, so the first cell goes without one.
  for (int i = from; i < to; ++i) out += (i > from ? " \" \u00B7 \" \"c" : " \"c") + std::to_string(i) + "\"";
  return out;
}

TEST(DocxTables, Outcomes) {
  // The restart cell begins a vertical merge and the cells below it in the same column continue
  // it. In the three-row case "a" takes in "c" and an empty cell and spans three rows. When the
  // row below is moved one column to the right by gridBefore, nothing starts a merge in that
  // column, and "c" stays a cell of its own.
  const std::string merge_down = "<w:vMerge w:val=\"restart\"/>";
  const std::string merged = "<w:vMerge/>";
  // A table block needs at least two columns, some text and no pictures in its cells. With one
  // column or a picture the content becomes paragraphs, and without text nothing is left. In the
  // other cases the table is kept, and what had to change is joined into a single warning.
  struct Case {
    std::string body;
    // A kept table shows here as the word "table". For a table cut at 64 columns the text of the
    // cut cells follows as a paragraph. In the gridded case the empty columns before and after
    // take two of the 64, which leaves 62 for "c0" to "c61", and "c62" to "c65" follow the table.
    std::string items;    // the story after the table
    // Cutting a span leaves room for the cells after it. Two horizontally merged cells of 40
    // columns each would need 80, so the merged cell gets 63 and "z" keeps column 63. Header rows
    // are extended to the end of a merge that starts in them: two rows are marked, but "h" reaches
    // into the third, so the count is 3.
    std::string table;    // the table item, when one is made
    // The warning names the paragraph where the table starts. The exception is the table that the
    // document breaks off in, where the damage itself is reported with its byte position.
    std::string warning;  // the one warning, or empty
  } cases[] = {
      {table(row(cell_xml(para("a"))) + row(cell_xml(para("b")))), "\"a\" | \"b\"", "",
       "Paragraph 1: a table with one column was kept as paragraphs, in reading order; a table block needs at least "
       "two columns."},
      {table(row(cell_xml(para("")) + cell_xml(para(" ")))), "", "",
       "Paragraph 1: a table could not be kept in full: it had no text, so it was left out."},
      {table(row(cell_xml(para("a") + para("b")) + cell_xml(p(drawing("img")))))  , "\"a\" | \"b\" | {image.png}", "",
       "Paragraph 1: a table with a picture in a cell was kept as paragraphs, in reading order; a table block "
       "needs at least two columns."},
      {table(row(cell_xml(para("x")) + cell_xml(numbered("one", 1) + numbered("two", 1) + numbered("three", 1) +
                                        numbered("dot", 2)))),
       "table", "2/0: [ 0+1x1(\"x\") 1+1x1(\"1. \" \"one\" / \"2. \" \"two\" / \"3. \" \"three\" / \"\u2022 \" \"dot\") ]",
       "Paragraph 1: a table could not be kept in full: a cell with several paragraphs became lines of one cell; a "
       "list in a cell became lines with typed markers."},
      // Without a grid the column limit stands for it: the wide span leaves the next cell its
      // column, with the warning.
      {table(row(cell_xml(para("wide"), "<w:gridSpan w:val=\"100\"/>") + cell_xml(para("b")))), "table",
       "64/0: [ 0+63x1(\"wide\") 63+1x1(\"b\") ]",
       "Paragraph 1: a table could not be kept in full: a cell spanning more columns than the table has was cut to "
       "the table's width."},
      // A row of more cells than the limit has columns (with or without a grid, after a grid
      // before) is cut to the limit; the text of the cells past it follows the table, as it would
      // stand in one narrow column in the last one kept.
      {table(row(many_cells(70))), cut_cells(64, 70), "64/0: [" + numbered_cells(0, 64) + " ]", kColumnsCut},
      {gridded_table(70, row(many_cells(66), "<w:gridBefore w:val=\"1\"/><w:gridAfter w:val=\"1\"/>")),
       cut_cells(62, 66), "64/0: [ 0+1x1()" + numbered_cells(1, 63) + " 63+1x1() ]", kColumnsCut},
      // A cut cell's lines are set apart as its cells are.
      {table(row(many_cells(64) + cell_xml(para("x") + para("y")))), "table | \"x\" \" \u00B7 \" \"y\"",
       "64/0: [" + numbered_cells(0, 64) + " ]",
       "Paragraph 1: a table could not be kept in full: a cell with several paragraphs became lines of one cell; it "
       "had more than 64 columns, so it was cut to that many, the text of the cells past them following the table, "
       "a paragraph for each row."},
      {table(row(cell_xml(para("h"), "<w:hMerge w:val=\"restart\"/><w:gridSpan w:val=\"40\"/>") +
                 cell_xml(para("m"), "<w:hMerge/><w:gridSpan w:val=\"40\"/>") + cell_xml(para("z")))),
       "table", "64/0: [ 0+63x1(\"h\" / \"m\") 63+1x1(\"z\") ]",
       "Paragraph 1: a table could not be kept in full: text in a covered cell of a merge went to the merged cell; a "
       "cell spanning more columns than the table has was cut to the table's width."},
      // Spans wider than the grid are cut to what the grid leaves for them; the table keeps its
      // two columns.
      {gridded_table(2, row(cell_xml(para("wide"), "<w:gridSpan w:val=\"100\"/>") + cell_xml(para("b"))) +
                            row(cell_xml(para("c"), "<w:gridSpan w:val=\"100\"/>")) +
                            row(cell_xml(para("d"), "<w:gridSpan w:val=\"2\"/>"), "<w:gridAfter w:val=\"1\"/>") +
                            row(cell_xml(para("e"), "<w:gridSpan w:val=\"2\"/>"))),
       "table", "2/0: [ 0+1x1(\"wide\") 1+1x1(\"b\") ] [ 0+2x1(\"c\") ] [ 0+1x1(\"d\") 1+1x1() ] [ 0+2x1(\"e\") ]",
       "Paragraph 1: a table could not be kept in full: a cell spanning more columns than the table has was cut to "
       "the table's width."},
      // A grid narrower than the row's cells cuts no span of one column.
      {gridded_table(1, row(cell_xml(para("a")) + cell_xml(para("b")))), "table", "2/0: [ 0+1x1(\"a\") 1+1x1(\"b\") ]", ""},
      {table(row(cell_xml(para("a"), merge_down) + cell_xml(para("b"))) + row(cell_xml(para("c"), merged) + cell_xml(para("d"))) +
             row(cell_xml(para(""), merged) + cell_xml(para("e")))),
       "table", "2/0: [ 0+1x3(\"a\" / \"c\") 1+1x1(\"b\") ] [ 1+1x1(\"d\") ] [ 1+1x1(\"e\") ]",
       "Paragraph 1: a table could not be kept in full: text in a covered cell of a merge went to the merged cell."},
      {table(row(cell_xml(para("a"), merge_down) + cell_xml(para("b"))) +
             row(cell_xml(para("c"), merged) + cell_xml(para("d")), "<w:gridBefore w:val=\"1\"/>")),
       "table", "3/0: [ 0+1x1(\"a\") 1+1x1(\"b\") ] [ 0+1x1() 1+1x1(\"c\") 2+1x1(\"d\") ]",
       "Paragraph 1: a table could not be kept in full: a merged cell with nothing to merge into stayed an ordinary "
       "cell."},
      {table(row(cell_xml(para("H1")) + cell_xml(para("H2")), "<w:tblHeader/>") +
             row(cell_xml(para("h"), merge_down) + cell_xml(para("i")), "<w:tblHeader/>") +
             row(cell_xml(para(""), merged) + cell_xml(para("j"))) + row(cell_xml(para("k")) + cell_xml(para("l")))),
       "table", "2/3: [ 0+1x1(\"H1\") 1+1x1(\"H2\") ] [ 0+1x2(\"h\") 1+1x1(\"i\") ] [ 1+1x1(\"j\") ] [ 0+1x1(\"k\") 1+1x1(\"l\") ]",
       ""},
      {table(row(cell_xml(para(""), "<w:textDirection w:val=\"btLr\"/>") + cell_xml(para("x")))), "table",
       "2/0: [ 0+1x1() 1+1x1(\"x\") ]", ""},
      {table(row(cell_xml(para("up"), "<w:textDirection w:val=\"btLr\"/>") + cell_xml(para("x")))), "table",
       "2/0: [ 0+1x1(\"up\") 1+1x1(\"x\") ]",
       "Paragraph 1: a table could not be kept in full: rotated text in a cell became upright."},
      {table(row(cell_xml(table(row(cell_xml(para("p")) + cell_xml(para("q"))))) + cell_xml(para("r")))), "table",
       "2/0: [ 0+1x1(\"p\" \" \u00B7 \" \"q\") 1+1x1(\"r\") ]",
       "Paragraph 1: a table could not be kept in full: a table inside a cell became lines of that cell."},
      {"<w:tbl>" + para("before") + row(cell_xml(para("a")) + cell_xml(para("b"))) + "</w:tbl>", "table",
       "2/0: [ 0+1x1(\"before\" / \"a\") 1+1x1(\"b\") ]",
       "Paragraph 1: a table could not be kept in full: a cell with several paragraphs became lines of one cell."},
      // A table still open where the document breaks off is ended with what was read.
      {"<w:tbl>" + row(cell_xml(para("a")) + cell_xml(para("b"))), "table", "2/0: [ 0+1x1(\"a\") 1+1x1(\"b\") ]",
       "The document is damaged after paragraph 2 (an end tag that does not match the open element at byte 363); "
       "the rest could not be read."},
  };
  for (const Case& c : cases) {
    DocxSpec doc_parts;
    doc_parts.body = c.body;
    // The numbering and the picture go into every document, so a case can use them without any
    // setup of its own.
    doc_parts.numbering = kListNumbering;
    doc_parts.rels.push_back({"img", "http://x/image", "media/image.png"});
    doc_parts.parts["word/media/image.png"] = mdtest::png_bytes(10, 10);
    DocxStories s = stories(doc_parts);
    EXPECT_EQ(render_items(s.story.items), c.items) << c.body;
    // The condition guards the access to the table. A table that is missing altogether is already
    // caught by the comparison of the items above, where "table" is expected.
    if (!c.table.empty() && !s.story.items.empty() && s.story.items[0].table) {
      EXPECT_EQ(render_table(*s.story.items[0].table), c.table) << c.body;
    }
    // Comparing the whole list also makes a case fail when it gives a warning that was not
    // expected.
    std::vector<std::string> expected;
    if (!c.warning.empty()) expected.push_back(c.warning);
    EXPECT_EQ(messages(s.warnings), expected) << c.body;
  }
}

TEST(DocxTables, RowsInNotesBecomeParagraphs) {
  DocxSpec doc_parts;
  // In a note each row becomes a paragraph, with the cells set apart by middle dots. The empty
  // middle cell is shown as an en dash, so that "c" still reads as the third cell. The row marked
  // as a header is treated like the others.
  doc_parts.footnotes = "<w:footnote w:id=\"1\">" +
                   table(row(cell_xml(para("a")) + cell_xml(para("")) + cell_xml(para("c")), "<w:tblHeader/>") +
                         row(cell_xml(para("solo")))) +
                   "</w:footnote>";
  doc_parts.body = p(r("x") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>");
  DocxStories s = stories(doc_parts);
  EXPECT_EQ(render_items(s.story.items), "\"x\" [note: a \u00B7 \u2013 \u00B7 c solo]");
}

DocxSpec picture_spec(const std::string& body) {
  DocxSpec doc_parts;
  doc_parts.body = body;
  // The first two targets have the same file name in different folders, which forces the second
  // picture to get another id. The name has a space, which is replaced in the id.
  doc_parts.rels.push_back({"png", "http://x/image", "media/Foto 1.png"});
  doc_parts.rels.push_back({"png2", "http://x/image", "media/sub/Foto 1.png"});
  // The relationship exists but no such part is added, so this is a picture missing from the file.
  doc_parts.rels.push_back({"gone", "http://x/image", "media/gone.png"});
  doc_parts.rels.push_back({"tif", "http://x/image", "media/scan.tif"});
  // The target is not a picture, to test a format that the reader does not know.
  doc_parts.rels.push_back({"xml", "http://x/image", "styles.xml"});
  // The target lies outside the document, so there are no bytes to read and the warning can give
  // just its path.
  doc_parts.rels.push_back({"out", "http://x/image", "file:///c:/pic.png", true});
  doc_parts.parts["word/media/Foto 1.png"] = mdtest::png_bytes(40, 20);
  doc_parts.parts["word/media/sub/Foto 1.png"] = mdtest::png_bytes(4, 2);
  doc_parts.parts["word/media/scan.tif"] = mdtest::tiff_bytes();
  doc_parts.styles = "";
  return doc_parts;
}

TEST(DocxPictures, ReadOncePerTargetWithTheirWarnings) {
  // The missing picture is used in paragraphs 2 and 3 to show that a target gives its warning
  // once. "nope" has no relationship at all. The last drawing stands outside a paragraph and adds
  // no item.
  DocxSpec doc_parts = picture_spec(p(drawing("png") + drawing("png")) + p(drawing("gone")) + p(drawing("gone")) +
                               p(drawing("tif")) + p(drawing("xml")) + p(drawing("out")) + p(drawing("nope")) +
                               p(drawing("png2")) + drawing("png2"));
  DocxStories s = stories(doc_parts);
  EXPECT_EQ(render_items(s.story.items), "{Foto_1.png} {Foto_1.png} |  |  |  |  |  |  | {Foto_1-2.png}");
  // Three drawings in the paragraphs show a picture, but two of them share a target, so there are
  // two assets.
  ASSERT_EQ(s.pictures.assets.size(), 2u);
  EXPECT_EQ(s.pictures.assets[0].id, "Foto_1.png");
  // The second picture would have the same id as the first, so it gets "-2" before the extension.
  EXPECT_EQ(s.pictures.assets[1].id, "Foto_1-2.png");
  EXPECT_EQ(messages(s.warnings),
            (std::vector<std::string>{
                "Paragraph 2: an image is missing from the file.",
                "Paragraph 4: an image is in TIFF format, which cannot be used in a book. Replace it with a PNG or JPEG.",
                "Paragraph 5: an image is in an unknown format, which cannot be used in a book. Replace it with a PNG "
                "or JPEG.",
                "Paragraph 6: an image is linked to an outside file (file:///c:/pic.png) instead of being part of the "
                "document. Insert the picture itself.",
                "Paragraph 7: an image is missing from the file."}));
  // The detail holds the full path of the part, resolved against word/, and not the target as
  // written in the relationship.
  EXPECT_EQ(s.warnings[0].detail, std::optional<WarningDetail>(ImageDetail{"word/media/gone.png"}));
  // Without a relationship there is no path to give, although the message is the same as for a
  // missing part.
  EXPECT_EQ(s.warnings[4].detail, std::optional<WarningDetail>(ImageDetail{std::nullopt}));
  EXPECT_EQ(s.warnings[1].kind, WarningKind::ImageUnsupported);
}

TEST(DocxPictures, Layout) {
  // The text width and height in EMU, equal to those of a page of 12240 by 15840 with margins of
  // 1440. The cases below are set at, or one unit beyond, fractions of them.
  const long long W = 5943600, H = 8229600;
  const std::string square = "<wp:wrapSquare wrapText=\"bothSides\"/>";
  // Builds the horizontal position: `from` names what it is measured from, and `inner` is either
  // an alignment or an offset.
  auto pos = [](const std::string& from, const std::string& inner) {
    return "<wp:positionH relativeFrom=\"" + from + "\">" + inner + "</wp:positionH>";
  };
  // A picture alone in its paragraph gets a page when it fills nine tenths of both the width and
  // the height. One unit less in width, or text beside it, makes it inline. Inline widths are
  // percentages held between 10 and 100: a width of 1 gives 10 and three times the text width
  // gives 100. A width of 0 gives no percentage.
  struct Case {
    std::string runs;  // of one paragraph
    // Square wrapping sets a picture beside the text up to six tenths of the width, 3566160; one
    // unit more makes it inline, still at 60. Without a position the side is right. An offset from
    // the page has the left margin of 914400 taken off first. With a width of 1000 and an offset
    // of 914400 + W / 2 - 500, the picture's middle falls exactly on half of W, which counts as
    // right.
    std::string layout;
  } cases[] = {
      {drawing("png", W * 9 / 10, H * 9 / 10), "page"},
      {drawing("png", W * 9 / 10 - 1, H * 9 / 10), "inline 90"},
      {drawing("png", W * 9 / 10, H * 9 / 10) + r("text"), "inline 90"},
      {drawing("png", 0, 100), "inline -"},
      {drawing("png", 1, 1), "inline 10"},
      {drawing("png", W * 3, 100), "inline 100"},
      {drawing("png", INT64_MAX, INT64_MAX), "page"},
      {drawing("png", W * 6 / 10, 100, square), "beside 60 right"},
      {drawing("png", W * 6 / 10 + 1, 100, square), "inline 60"},
      {drawing("png", 1000, 100, square, pos("column", "<wp:align>left</wp:align>")), "beside 10 left"},
      {drawing("png", 1000, 100, square, pos("column", "<wp:align>center</wp:align>")), "inline 10"},
      {drawing("png", 1000, 100, square, pos("leftMargin", "<wp:posOffset>5</wp:posOffset>")), "beside 10 left"},
      // Centred exactly in the middle of the text width, relative to the page: right.
      {drawing("png", 1000, 100, square, pos("page", "<wp:posOffset>" + std::to_string(914400 + W / 2 - 500) +
                                                         "</wp:posOffset>")),
       "beside 10 right"},
      {drawing("png", 1000, 100, square, pos("page", "<wp:posOffset>914400</wp:posOffset>")), "beside 10 left"},
      {drawing("png", 1000, 100, square, pos("column", "<wp:posOffset>-9223372036854775808</wp:posOffset>")),
       "beside 10 left"},
      {drawing("png", 1000, 100, "<wp:wrapTopAndBottom/>"), "inline 10"},
  };
  for (const Case& c : cases) {
    DocxStories s = stories(picture_spec(p(c.runs)));
    ASSERT_EQ(s.story.items.size(), 1u);
    // The picture is the first run in all the cases, also in the one where text follows it. The
    // pointer is null if the drawing was not read as a picture.
    const auto* pic = std::get_if<PictureItem>(&s.story.items[0].runs[0].payload);
    ASSERT_NE(pic, nullptr) << c.runs;
    // The placement is used as an index, so the names must stand in the order of the enum's
    // values.
    std::string got = model::kPlacementNames[static_cast<int>(pic->layout.placement)];
    // A picture on a page of its own has no width to compare. For the others a dash stands for a
    // width that is not set.
    if (pic->layout.placement != model::Placement::Page) {
      got += " " + (pic->layout.width ? std::to_string(*pic->layout.width) : std::string("-"));
    }
    // The side has a meaning for pictures beside the text alone, so it is left out for the others.
    if (pic->layout.placement == model::Placement::Beside) got += " " + std::string(model::kSideNames[static_cast<int>(pic->layout.side)]);
    EXPECT_EQ(got, c.layout) << c.runs;
  }
}

TEST(DocxPictures, InFrontOfTheTextWarnsOnce) {
  const std::string none = "<wp:wrapNone/>";
  // Pictures of this kind appear in a paragraph alone, twice in one paragraph and in a table cell,
  // so that several places could each give a warning. The three plain paragraphs before them make
  // the first one paragraph 4.
  DocxSpec doc_parts = picture_spec(para("a") + para("b") + para("c") + p(drawing("png", 100, 100, none)) +
                               p(drawing("png", 100, 100, none) + drawing("png", 100, 100, none)) +
                               "<w:tbl><w:tr><w:tc>" + p(drawing("png", 100, 100, none)) + "</w:tc></w:tr></w:tbl>");
  DocxStories s = stories(doc_parts);
  // Calling back() on an empty vector is undefined, so the test has to stop here when there are no
  // warnings.
  ASSERT_FALSE(s.warnings.empty());
  // The warning is given once for the whole document, with the first paragraph concerned. It is
  // taken from the end of the list, so warnings from the table may stand before it.
  EXPECT_EQ(s.warnings.back().message,
            "Paragraph 4: 3 pictures were placed in front of or behind the text in Word. Marrowleaf sets each in the "
            "text where it was anchored; the position is not kept.");
  EXPECT_EQ(s.warnings.back().kind, WarningKind::ImagePositionDropped);
}

}  // namespace
}  // namespace marrowleaf::import::docx
