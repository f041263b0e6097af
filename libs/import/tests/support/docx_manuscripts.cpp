// The manuscripts of the Word golden tests.
#include "support/docx_manuscripts.h"

#include "support/docx_fixture.h"
#include "support/markdown_support.h"

namespace marrowleaf::import::docxtest {

namespace {

// Builds two whole manuscripts that mark their structure in opposite ways. The English one relies
// on named styles, numbering, a footnote and a contents field, while the German one sets no styles
// part and shows its structure through bold, centring and page breaks. Each function appends
// paragraphs in reading order to one string, stores it as the body and passes the spec to
// make_docx(). The wording and order of the paragraphs are the test data, so an edit here changes
// what the golden tests read.
const char* kEnglishStyles =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"24\"/><w:lang w:val=\"en_GB\"/></w:rPr></w:rPrDefault>"
    "</w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:rPr><w:sz w:val=\"56\"/></w:rPr>"
    "</w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Subtitle\"><w:name w:val=\"Subtitle\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name w:val=\"heading 3\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/><w:rPr><w:i/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Verse\"><w:name w:val=\"Verse Text\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc 1\"/></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Emph\"><w:name w:val=\"Emphasis\"/><w:rPr><w:i/></w:rPr></w:style>";

// List items name numId 1, which leads to abstractNum 0, whose level 0 counts in decimal.
const char* kNumbering =
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";

// A paragraph property, so it belongs in the ppr argument and starts a new page before that
// paragraph.
std::string page_break() { return "<w:pageBreakBefore/>"; }
std::string centred() { return "<w:jc w:val=\"center\"/>"; }
std::string italic(const std::string& text) { return r(text, "<w:i/>"); }
std::string blank() { return "<w:p/>"; }
// The style id comes first because the schema wants pStyle at the head of the paragraph
// properties; more is added behind it.
std::string styled(const std::string& id, const std::string& text, const std::string& more = "") {
  return para(text, style(id) + more);
}

const std::string kLong =
    "The ferry left before dawn, and the river was still dark under a sky that had not yet decided what it would "
    "become that day.";

}  // namespace

std::string english_manuscript() {
  DocxSpec doc_parts;
  doc_parts.styles = kEnglishStyles;
  doc_parts.numbering = kNumbering;
  // The creator and language here differ from the author line on the title page and from the en_GB
  // of the default run properties.
  doc_parts.core = "<dc:title>The Long Road</dc:title><dc:creator>Unknown</dc:creator><dc:language>en-US</dc:language>";
  // The separator entry has id -1 and no text. The real note has id 1, which the reference in
  // chapter one must match.
  doc_parts.footnotes = "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p/></w:footnote>"
                   "<w:footnote w:id=\"1\">" + p(r("A ferry note with ") + italic("style") + r(".")) + "</w:footnote>";
  // Targets are relative to the word folder, so media/ferry.png meets the part stored as
  // word/media/ferry.png. The ids are what drawing() and the hyperlink refer to.
  doc_parts.rels.push_back({"ferry", "http://x/image", "media/ferry.png"});
  doc_parts.rels.push_back({"cover", "http://x/image", "media/cover.png"});
  doc_parts.rels.push_back({"web", "http://x/hyperlink", "https://example.com/", true});
  doc_parts.parts["word/media/ferry.png"] = mdtest::png_bytes(1600, 900);
  doc_parts.parts["word/media/cover.png"] = mdtest::png_bytes(600, 900);
  std::string b;
  // Title page: styled title and subtitle, an author line, a word count and a cover picture.
  b += styled("Title", "THE LONG ROAD");
  b += styled("Subtitle", "A Novel");
  b += para("by Jane Smith", centred());
  b += para("About 85,000 words", centred());
  b += para("Printed in Elsewhere", centred());
  // No extent is given, so the defaults apply: 914400 EMU, one inch, each way.
  b += p(drawing("cover"));
  // Copyright, dedication, epigraph.
  b += para("Copyright \u00A9 2024 Jane Smith", page_break());
  b += para("All rights reserved.");
  b += p(italic("For my mother"), page_break() + centred());
  b += p(italic("Not all those who wander are lost."), page_break() + centred());
  b += para("\u2014 A Poet", centred());
  // A typed table of contents under a contents heading, and a contents field.
  b += styled("Heading1", "Contents", page_break());
  b += para("Part One\t1");
  // The field opens here and closes in the next paragraph, so its result spans both. Dropping
  // either paragraph would leave the field unbalanced.
  b += p("<w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>TOC \\o \"1-3\"</w:instrText>"
         "<w:fldChar w:fldCharType=\"separate\"/></w:r>" + r("Chapter 1\t3"));
  b += p(r("Chapter 2\t9") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
  // Part one, chapter one.
  b += styled("Heading1", "Part One", page_break());
  // The chapter number and its title are two adjacent headings of the same level, here and again
  // in chapter two.
  b += styled("Heading2", "Chapter 1");
  b += styled("Heading2", "The Crossing");
  // The word "old" gets its italics from the Emph character style rather than from a direct w:i,
  // as italic() would write.
  b += p(r("They met at the ") + r("old", "<w:rStyle w:val=\"Emph\"/>") + r(" pier.") +
         "<w:r><w:footnoteReference w:id=\"1\"/></w:r>" + r(" See ") + "<w:hyperlink r:id=\"web\">" + r("the map") +
         "</w:hyperlink>" + r("."));
  b += para(kLong);
  // A scene gap made of two empty paragraphs; the next gap is a centred line of asterisks instead.
  b += blank() + blank();
  b += para("Hours later the shore came into view, grey and low, a line of roofs along the water.");
  b += para("* * *", centred());
  // The line break sits in a run of its own, so both sentences stay in one paragraph.
  b += p(r("A letter lay on the table.") + "<w:r><w:br/></w:r>" + r("It was not signed."));
  b += styled("Heading3", "On the water");
  b += styled("Verse", "The river runs, the river turns,");
  b += styled("Verse", "and nothing that it carries learns.");
  // Unlike blank(), this keeps the Verse style and an empty run, so it separates stanzas within
  // the verse.
  b += para("", style("Verse"));
  b += p(r("Unindented"), style("Verse"));
  // The indent of 720 twips is half an inch and is set on the paragraph, not in the style.
  b += p(r("indented"), style("Verse") + "<w:ind w:left=\"720\"/>");
  // Chapter two: picture with caption, table, list, quotation, a page break inside, end mark.
  b += styled("Heading2", "Chapter 2", page_break());
  b += styled("Heading2", "Night");
  // The extent keeps the picture's shape: 2971800 / 1671637 and 1600 / 900 are both about 1.78.
  b += p(drawing("ferry", 2971800, 1671637));
  b += styled("Caption", "The ferry at night.");
  // tblHeader marks the first row as the header, and the alignment is set on the paragraph inside
  // the last cell.
  b += "<w:tbl><w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc>" + para("Place") + "</w:tc><w:tc>" + para("Hour") +
       "</w:tc></w:tr><w:tr><w:tc>" + para("Pier") + "</w:tc><w:tc>" + para("5:10", "<w:jc w:val=\"right\"/>") +
       "</w:tc></w:tr></w:tbl>";
  // The number comes from numPr alone; the text holds no typed digit.
  b += para("First thing to remember.", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>");
  b += para("Second thing to remember.", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>");
  b += styled("Quote", "We are all of us on the same ferry.");
  // A page break with no heading after it, so the chapter runs on over the new page.
  b += para("She slept at last.", page_break());
  b += para(kLong);
  b += para("The End.", centred());
  // The section properties must be the last child of the body. The page size is in twips, 11906 by
  // 16838, which is A4.
  b += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
  doc_parts.body = b;
  return make_docx(doc_parts);
}

std::string german_manuscript() {
  DocxSpec doc_parts;
  // Styles and numbering stay unset, so make_docx() writes neither part, and the core properties
  // carry no title.
  doc_parts.core = "<dc:creator>Zizu Reror</dc:creator><dc:language>de-AT</dc:language>";
  const std::string text =
      "Es war ein kalter Morgen, und der Fluss lag still unter dem Nebel, als sie mit dem Koffer zum Bahnhof ging und "
      "nicht mehr zurücksah.";
  std::string b;
  b += p(r("DER LANGE WEG", "<w:b/>"), "<w:jc w:val=\"center\"/>");
  b += para("Roman", "<w:jc w:val=\"center\"/>");
  b += para("von Zizu Reror", "<w:jc w:val=\"center\"/>");
  b += p(italic("Für Oma"), "<w:pageBreakBefore/><w:jc w:val=\"center\"/>");
  // A chapter opening is bold, centred and on a new page, with no style id. The dedication before
  // it is also centred on a new page but italic.
  b += p(r("Erstes Kapitel", "<w:b/>"), "<w:pageBreakBefore/><w:jc w:val=\"center\"/>");
  b += para("Berlin, 3. März 1945");
  b += para(text);
  b += para("Sie wartete auf den Zug, der nicht kam, und zählte die Gleise, die im Nebel verschwanden.");
  b += p(r("Zweites Kapitel", "<w:b/>"), "<w:pageBreakBefore/><w:jc w:val=\"center\"/>");
  b += para(text);
  // Three empty paragraphs form the scene gap inside the second chapter.
  b += "<w:p/><w:p/><w:p/>";
  b += para("Später, am Abend, saß sie im Zug nach Norden und las den Brief noch einmal von vorn.");
  b += p(r("Drittes Kapitel", "<w:b/>"), "<w:pageBreakBefore/><w:jc w:val=\"center\"/>");
  // The third chapter alone has a title line, centred but not bold.
  b += para("Heimkehr", "<w:jc w:val=\"center\"/>");
  b += para(text);
  // The end mark is an ordinary paragraph, without the centring used in the English text.
  b += para("Ende");
  doc_parts.body = b;
  return make_docx(doc_parts);
}

}  // namespace marrowleaf::import::docxtest
