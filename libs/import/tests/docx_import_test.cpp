// The Word import driver and the structure it builds: failures, the empty test, core
// properties, sections of warnings, the book's defaults, the pictures the book names, title
// pages and their lines, front-matter pages and the one-chapter fallback.
#include "import/docx.h"

#include <gtest/gtest.h>

#include "docx/stories.h"
#include "support/docx_fixture.h"
#include "support/docx_render.h"
#include "support/markdown_support.h"

namespace marrowleaf::import {
namespace {

using namespace docxtest;

const char* kStyles =
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Subtitle\"><w:name w:val=\"Subtitle\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Epi\"><w:name w:val=\"Epigraph\"/></w:style>";

ImportOutcome import_ok(const DocxSpec& doc_parts) {
  const std::string bytes = make_docx(doc_parts);
  auto outcome = import_docx(bytes);
  EXPECT_TRUE(outcome) << (outcome ? "" : import_error_message(outcome.error()));
  return outcome ? std::move(outcome.value()) : ImportOutcome{};
}

std::string error_of(const std::string& bytes) {
  auto outcome = import_docx(bytes);
  return outcome ? "ok" : import_error_message(outcome.error());
}

std::string kinds(const model::Book& book) {
  std::string out;
  for (const model::Section& s : book.sections) {
    if (!out.empty()) out += ", ";
    out += model::kSectionKindNames[static_cast<int>(s.kind)];
    if (s.title) out += " \"" + *s.title + "\"";
  }
  return out;
}

const std::string centred = "<w:jc w:val=\"center\"/>";
const std::string page_break = "<w:r><w:br w:type=\"page\"/></w:r>";
// Front-matter pages typed without styles; the title page ends in a page break.
const std::string typed_title_page =
    para("THE EMPTY HOUSE", centred) + para("a novel", centred) + p(r("by Ann Reed") + page_break, centred);
const std::string copyright_page = para("Copyright 2024 Ann Reed") + para("All rights reserved.");
const std::string dedication_page = para("For my mother", centred);

TEST(DocxImport, Failures) {
  EXPECT_EQ(error_of(std::string()), "the file is empty");
  EXPECT_EQ(error_of(std::string("plain text, not a package")).rfind(
                "this is not a Word document (.docx): not a zip archive (", 0),
            0u);
  const std::string no_main = zip_of({{"other.xml", "x"}});
  EXPECT_EQ(error_of(no_main), "this is not a Word document (.docx): it has no main document part");
  const std::string fallback = zip_of({{"word/document.xml", "<w:document><w:body>" + para("Hi") + "</w:body></w:document>"}});
  EXPECT_EQ(error_of(fallback), "ok");
  struct Case {
    std::string body;
    std::string result;
  } cases[] = {
      {"", "the file is empty"},
      {"<w:p/>" + para("   ") + "<w:p/>", "the file is empty"},
      {p("<w:r><w:t> </w:t><w:br/><w:tab/></w:r>"), "the file is empty"},
      {p("<w:r><w:pict><w:txbxContent>" + para("All the text") + "</w:txbxContent></w:pict></w:r>"),
       "the document's text is all in text boxes, which are not imported; move it into the body of the document"},
      {"<w:altChunk r:id=\"chunk\"/>",
       "the document's text is all in parts of another format (HTML or RTF that another program put into it), which "
       "are not imported; paste it into the body of the document as text"},
      {"<w:altChunk r:id=\"chunk\"/>" + p("<w:r><w:pict><w:txbxContent>" + para("Boxed") + "</w:txbxContent></w:pict></w:r>"),
       "the document's text is all in text boxes or in parts of another format (HTML or RTF), which are not "
       "imported; move it into the body of the document"},
      {"<w:tbl><w:tr><w:tc>" + para("a") + "</w:tc><w:tc>" + para("b") + "</w:tc></w:tr></w:tbl>", "ok"},
      {p(drawing("img")), "ok"},
      // A title page and nothing after it: the book makes its own title page, and nothing is left.
      // Its author line is the title page's; so are short centred lines under it when a page
      // break closes them, and without one they are the book's text.
      {para("The Book", style("Title")) + para("by A. Writer", style("Subtitle")), "the file is empty"},
      {para("The Empty House", style("Title")) + para("A Novel", style("Subtitle")) +
           p(r("by Ann Reed") + "<w:r><w:br w:type=\"page\"/></w:r>", "<w:jc w:val=\"center\"/>"),
       "the file is empty"},
      {para("The Empty House", style("Title")) + para("Ann Reed", "<w:jc w:val=\"center\"/>"), "ok"},
      {para("The Empty House", style("Title")) + p(r("Ann Reed") + "<w:r><w:br w:type=\"page\"/></w:r>", centred),
       "the file is empty"},
      {para("The Empty House", style("Title")) + para("by Ann Reed"), "the file is empty"},
      {para("The Empty House", style("Title")) + para("Ann Reed"), "ok"},
      // Front matter without chapters is front matter still: a typed title page, a copyright page,
      // a dedication, alone or one after another, leave the book no text of its own.
      {typed_title_page, "the file is empty"},
      {typed_title_page + copyright_page, "the file is empty"},
      {copyright_page, "the file is empty"},
      {typed_title_page + dedication_page, "the file is empty"},
      {dedication_page, "the file is empty"},
      {p(r("For my mother", "<w:i/>")), "the file is empty"},
      {typed_title_page + copyright_page + p(page_break) + dedication_page + p(page_break), "the file is empty"},
      // Unless it is its own page, a line with a copyright sign in a story is the story's.
      {para("It was a dark night" + std::string(600, '.')) + para("\u00A9 2024 Ann Reed"), "ok"},
      {p(drawing("gone")),
       "the document has no text, and none of its pictures could be imported: an image is missing from the file"},
  };
  for (const Case& c : cases) {
    DocxSpec doc_parts;
    doc_parts.body = c.body;
    doc_parts.styles = style_def("Title", "Title") + style_def("Subtitle", "Subtitle");
    doc_parts.rels.push_back({"img", "http://x/image", "media/a.png"});
    doc_parts.parts["word/media/a.png"] = mdtest::png_bytes(5, 5);
    EXPECT_EQ(error_of(make_docx(doc_parts)), c.result) << c.body;
  }
  // The same wire code without and with a reason.
  EXPECT_EQ(ImportError::empty("why").kind, ImportError::empty().kind);
  // A small document of half a million empty paragraphs: its story would take out of all
  // proportion to its text, and the import is refused, not carried out at any cost.
  // Likewise a note of 5,000 words cited 4,000 times, each citation holding a copy of it.
  DocxSpec empties;
  for (int i = 0; i < 500'000; ++i) empties.body += "<w:p/>";
  empties.body += para("Text");
  DocxSpec cited;
  std::string words;
  for (int i = 0; i < 5'000; ++i) words += "word ";
  cited.footnotes = "<w:footnote w:id=\"1\">" + para(words) + "</w:footnote>";
  std::string references;
  for (int i = 0; i < 4'000; ++i) references += "<w:r><w:footnoteReference w:id=\"1\"/></w:r>";
  cited.body = p(r("Cited") + references);
  for (const DocxSpec* spec : {&empties, &cited}) {
    auto refused = import_docx(make_docx(*spec));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ImportError::Kind::TooLarge);
    EXPECT_TRUE(import_error_message(refused.error()).starts_with("it would need more than ")) << refused.error().reason;
  }
  // The same note cited a few times is imported.
  cited.body = p(r("Cited") + references.substr(0, references.size() / 400));
  EXPECT_TRUE(import_docx(make_docx(cited)));
  // A note of a thousand letters cited 20,000 times would hold 20 MB of copies in a book made
  // from 2 MB of XML, within the memory budget but not within what its copies may take.
  cited.footnotes = "<w:footnote w:id=\"1\">" + para(std::string(1'000, 'n')) + "</w:footnote>";
  cited.body.clear();
  for (int i = 0; i < 20'000; ++i) cited.body += p(r("Word") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>");
  auto copies = import_docx(make_docx(cited));
  ASSERT_FALSE(copies);
  EXPECT_EQ(copies.error().kind, ImportError::Kind::TooLarge);
  EXPECT_TRUE(import_error_message(copies.error()).starts_with("it would need more than ")) << copies.error().reason;
  EXPECT_NE(copies.error().reason.find("copies of its notes"), std::string::npos) << copies.error().reason;
}

TEST(DocxImport, CorePropertiesAndBookDefaults) {
  docx::CoreProperties core = docx::read_core_properties(
      "<cp:coreProperties><dc:title>  </dc:title><dc:title>Fish &amp; Chips</dc:title>"
      "<dc:creator><b>x</b>nested</dc:creator><dc:language>de</dc:language></cp:coreProperties>");
  EXPECT_EQ(core.title, "Fish & Chips");
  EXPECT_EQ(core.creator, std::nullopt);
  EXPECT_EQ(core.language, "de");
  DocxSpec doc_parts;
  doc_parts.body = para("Just one line of text in this book.") +
              "<w:sectPr><w:pgSz w:w=\"5000\" w:h=\"5000\"/></w:sectPr>";
  ImportOutcome o = import_ok(doc_parts);
  EXPECT_EQ(o.book.format_version, 2u);
  EXPECT_EQ(o.book.style.theme, "classic");
  EXPECT_FLOAT_EQ(o.book.style.trim.width_mm, 152.4f);
  EXPECT_FLOAT_EQ(o.book.style.trim.height_mm, 228.6f);
  EXPECT_EQ(o.book.metadata.lang, "en");
  EXPECT_EQ(kinds(o.book), "chapter");
  ASSERT_EQ(o.warnings.size(), 2u);
  EXPECT_EQ(o.warnings[0].kind, WarningKind::NoChapters);
  EXPECT_EQ(o.warnings[1].kind, WarningKind::NoTitle);
}

TEST(DocxImport, WarningsGetTheSectionTheyFallIn) {
  // Headings at paragraphs 1, 7 and 20; embedded objects warn at 7, 19 and 20.
  const std::string object = "<w:r><w:object/></w:r>";
  std::string body = p(r("One"), style("Heading1"));
  for (int i = 2; i <= 6; ++i) body += para("Text " + std::to_string(i));
  body += p(r("Two") + object, style("Heading1"));
  for (int i = 8; i <= 18; ++i) body += para("Text " + std::to_string(i));
  body += p(r("Text 19") + object);
  body += p(r("Three") + object, style("Heading1"));
  body += para("Last");
  DocxSpec doc_parts;
  doc_parts.styles = kStyles;
  doc_parts.body = body;
  doc_parts.footnotes = "<w:footnote w:id=\"1\">" + p(object) + "</w:footnote>";
  ImportOutcome o = import_ok(doc_parts);
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> places;
  for (const ImportWarning& w : o.warnings) {
    if (w.kind == WarningKind::ImageUnsupported) places.emplace_back(w.location, w.section);
  }
  EXPECT_EQ(places, (std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>>{
                        {0, std::nullopt}, {7, 1}, {19, 1}, {20, 2}}));
}

TEST(DocxImport, OnlyPicturesTheBookNames) {
  DocxSpec doc_parts;
  doc_parts.styles = kStyles;
  doc_parts.rels = {{"a", "http://x/image", "media/a.png"}, {"b", "http://x/image", "media/b.png"},
               {"c", "http://x/image", "media/c.png"}, {"d", "http://x/image", "media/d.png"}};
  for (const char* n : {"a", "b", "c", "d"}) doc_parts.parts[std::string("word/media/") + n + ".png"] = mdtest::png_bytes(8, 8);
  doc_parts.footnotes = "<w:footnote w:id=\"1\">" + p(r("note") + drawing("c")) + "</w:footnote>";
  doc_parts.note_rels = {{"c", "http://x/image", "media/c.png"}};
  doc_parts.body = para("My Book", style("Title")) + p(drawing("a")) +  // title page: dropped
              p("<w:r><w:drawing><wp:inline><a:blip r:embed=\"b\"/></wp:inline></w:drawing></w:r>") +
              para("Chapter One", style("Heading1") + "<w:pageBreakBefore/>") +
              p(r("Text") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>") + p(drawing("d")) + p(drawing("d"));
  ImportOutcome o = import_ok(doc_parts);
  std::vector<std::string> ids;
  for (const model::Asset& a : o.pictures) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c.png", "d.png"}));
}

TEST(DocxImport, TitlePages) {
  struct Case {
    std::string body;
    std::string creator;
    std::string title, subtitle, author;
    std::string warning;  // the title-page warning, or empty
    std::string sections;
    std::string first = {};  // the last section's first block, when given
  } cases[] = {
      {para("The Road", "<w:jc w:val=\"center\"/>") + para("by Jane Smith", "<w:jc w:val=\"center\"/>") +
           para("About 85,000 words", "<w:jc w:val=\"center\"/>") + para("Chapter 1", "<w:pageBreakBefore/>") +
           para(std::string(100, 'x')),
       "", "The Road", "", "Jane Smith",
       "The manuscript's title page was replaced by one generated from the book's title and author.", "chapter"},
      {para("The Road", "<w:jc w:val=\"center\"/>") + para("by Jane Smith", "<w:jc w:val=\"center\"/>") +
           para("A Thriller", "<w:jc w:val=\"center\"/>") + para("by John Doe", "<w:jc w:val=\"center\"/>") +
           para("Chapter 1", "<w:pageBreakBefore/>") + para(std::string(100, 'x')),
       "", "The Road", "A Thriller", "Jane Smith",
       "The manuscript's title page was replaced by one generated from the book's title and author. \u201CA Thriller\u201D "
       "became the subtitle. Not in the book: \u201Cby John Doe\u201D.",
       "chapter"},
      {para("Title One", style("Title")) + para("Title Two", style("Title")) + para("by Jane Smith") +
           para("Sub", style("Subtitle")) + para("Chapter 1", style("Heading1") + "<w:pageBreakBefore/>") +
           para("Text."),
       "", "Title One", "Sub", "Jane Smith",
       "The manuscript's title page was replaced by one generated from the book's title and author. Not in the book: "
       "\u201CTitle Two\u201D.",
       "chapter"},
      // The creator's name typed on the title page is the author line.
      {para("A Book", style("Title")) + para("Jane  Smith") + para("Chapter 1", style("Heading1")) + para("Text."),
       "jane smith", "A Book", "", "Jane Smith",
       "The manuscript's title page was replaced by one generated from the book's title and author.", "chapter"},
      // A contact block above the title repeats the creator's name in capitals: the title block's
      // by-line is the author, and the repeated name is not reported as left out.
      {para("IDA BRENN") + para("12 Elm Street") + para("ida@example.com") + para("About 80,000 words") +
           para("The Salt Road", "<w:jc w:val=\"center\"/>") + para("by Ida Brenn", "<w:jc w:val=\"center\"/>") +
           para("Chapter 1", "<w:pageBreakBefore/>") + para(std::string(100, 'x')),
       "Ida Brenn", "The Salt Road", "", "Ida Brenn",
       "The manuscript's title page was replaced by one generated from the book's title and author. Not in the "
       "book: \u201C12 Elm Street\u201D.",
       "chapter"},
      // Without a by-line in the block, the contact line still gives the author.
      {para("Ida Brenn") + para("ida@example.com") + para("The Salt Road", "<w:jc w:val=\"center\"/>") +
           para("Chapter 1", "<w:pageBreakBefore/>") + para(std::string(100, 'x')),
       "Ida Brenn", "The Salt Road", "", "Ida Brenn",
       "The manuscript's title page was replaced by one generated from the book's title and author.", "chapter"},
      // Without chapter headings: the first page is the title page when it holds nothing else;
      // the author line under the title is the title page's even when the text follows at once;
      // a first page of text keeps it.
      {para("The Empty House", style("Title")) + para("by Ann Reed", "<w:jc w:val=\"center\"/>") +
           para("It was a dark night.", "<w:pageBreakBefore/>"),
       "", "The Empty House", "", "Ann Reed",
       "The manuscript's title page was replaced by one generated from the book's title and author.", "chapter",
       "p(\"It was a dark night.\")"},
      {para("The Empty House", style("Title")) + para("by Ann Reed") + para("It was a dark night."), "",
       "The Empty House", "", "Ann Reed", "", "chapter", "p(\"It was a dark night.\")"},
      {para("The Empty House", style("Title")) + para("It was a dark night.") + para("More.", "<w:pageBreakBefore/>"),
       "", "The Empty House", "", "", "", "chapter", "p(\"It was a dark night.\")"},
      // Centred lines under the title without a page break are the text: a poem, say.
      {para("Haiku", style("Title")) + para("An old silent pond", centred) + para("A frog jumps into the pond", centred) +
           para("Splash! Silence again.", centred),
       "", "Haiku", "", "", "", "chapter", "p(\"An old silent pond\")"},
      {para("Haiku", style("Title")) + para("To the old pond", centred) + para("a frog", centred), "", "Haiku", "", "",
       "", "chapter", "p(\"To the old pond\")"},
      // Centred lines that a by-line closes are the title page's, with text after them at once.
      {para("The Empty House", style("Title")) + para("A Novel", centred) + para("by Ann Reed", centred) +
           para("It was a dark night."),
       "", "The Empty House", "", "Ann Reed",
       "The manuscript's title page was replaced by one generated from the book's title and author. Not in the book: "
       "\u201CA Novel\u201D.",
       "chapter", "p(\"It was a dark night.\")"},
      // Typed front matter before text without chapter headings is read as it would be before a
      // chapter.
      {typed_title_page + para("It was a dark night."), "", "THE EMPTY HOUSE", "a novel", "Ann Reed",
       "The manuscript's title page was replaced by one generated from the book's title and author. \u201Ca "
       "novel\u201D became the subtitle. The title \u201CTHE EMPTY HOUSE\u201D is in capitals as typed; if it is not "
       "meant so, correct it in the book's details.",
       "chapter", "p(\"It was a dark night.\")"},
      {typed_title_page + copyright_page + p(page_break) + dedication_page + p(page_break) + para("It was a dark night."),
       "", "THE EMPTY HOUSE", "a novel", "Ann Reed",
       "The manuscript's title page was replaced by one generated from the book's title and author. \u201Ca "
       "novel\u201D became the subtitle. The title \u201CTHE EMPTY HOUSE\u201D is in capitals as typed; if it is not "
       "meant so, correct it in the book's details.",
       "copyright, dedication, chapter", "p(\"It was a dark night.\")"},
  };
  for (const Case& c : cases) {
    DocxSpec doc_parts;
    doc_parts.styles = kStyles;
    doc_parts.body = c.body;
    if (!c.creator.empty()) doc_parts.core = "<dc:creator>" + c.creator + "</dc:creator>";
    ImportOutcome o = import_ok(doc_parts);
    EXPECT_EQ(o.book.metadata.title, c.title) << c.body;
    EXPECT_EQ(o.book.metadata.subtitle.value_or(""), c.subtitle) << c.body;
    EXPECT_EQ(o.book.metadata.authors.empty() ? "" : o.book.metadata.authors[0], c.author) << c.body;
    std::string warning;
    for (const ImportWarning& w : o.warnings) {
      if (w.kind == WarningKind::TitlePageReplaced) warning = w.message;
    }
    EXPECT_EQ(warning, c.warning) << c.body;
    EXPECT_EQ(kinds(o.book), c.sections) << c.body;
    if (!c.first.empty()) {
      ASSERT_FALSE(o.book.sections.empty() || o.book.sections.back().blocks.empty()) << c.body;
      EXPECT_EQ(mdtest::render({o.book.sections.back().blocks[0]}), c.first) << c.body;
    }
  }
}

TEST(DocxImport, FrontMatterPagesAndChapters) {
  const std::string chapter = para("Chapter 1", style("Heading1") + "<w:pageBreakBefore/>") + para("Text of it.");
  struct Case {
    std::string front;
    std::string sections;
  } cases[] = {
      {para("\u00A9 2024 A. Writer") + para("\u00A9 other"), "copyright, chapter"},
      // Page 0 is offered to the typed title page first, so these pages follow a copyright page.
      {para("\u00A9 A. Writer") + p(r("To my parents", "<w:i/>"), "<w:pageBreakBefore/><w:jc w:val=\"center\"/>"),
       "copyright, dedication, chapter"},
      {para("\u00A9 A. Writer") + p(r("Truth is stranger.", "<w:i/>"), "<w:pageBreakBefore/>"),
       "copyright, epigraph, chapter"},
      {para("Loose words one.") + para("Loose words two.", "<w:pageBreakBefore/>") + para("Page three.", "<w:pageBreakBefore/>"),
       "other, chapter"},
      {para("Intro", style("Epi")) + para("More", style("Epi")), "epigraph, chapter"},
  };
  for (const Case& c : cases) {
    DocxSpec doc_parts;
    doc_parts.styles = kStyles;
    doc_parts.body = c.front + chapter;
    ImportOutcome o = import_ok(doc_parts);
    EXPECT_EQ(kinds(o.book), c.sections) << c.front;
    std::size_t untitled = 0;
    for (const ImportWarning& w : o.warnings) untitled += w.kind == WarningKind::TextBeforeFirstChapter;
    EXPECT_EQ(untitled, c.sections.starts_with("other") ? 1u : 0u) << c.front;
  }
  // A contents heading goes with its typed entries.
  DocxSpec contents;
  contents.styles = kStyles;
  contents.body = para("INHALT", style("Heading1")) + para("Eins") + para("Zwei") + para("Prologue", style("Heading1")) +
                  para("Before.") + para("Chapter 7", style("Heading1")) + para("Seven.") +
                  para("Part Two", style("Heading1")) + p(r("Part Three") + "<w:r><w:br/></w:r>" + r("Home"), style("Heading1"));
  ImportOutcome o = import_ok(contents);
  EXPECT_EQ(kinds(o.book), "prologue \"Prologue\", chapter, part \"Part Two\", part \"Part Three: Home\"");
  EXPECT_EQ(o.book.sections[1].numbering, model::Numbering::explicit_number(7));
  EXPECT_EQ(o.book.sections[0].numbering, model::Numbering::none());
  ASSERT_FALSE(o.warnings.empty());
  EXPECT_EQ(o.warnings[0].kind, WarningKind::TableOfContentsRemoved);
  EXPECT_EQ(o.warnings[0].location, 1u);
}

TEST(DocxImport, ChapterEpigraphsAndGaps) {
  DocxSpec doc_parts;
  doc_parts.styles = kStyles;
  doc_parts.body = para("Chapter 1", style("Heading1")) + p(r("First line,", "<w:i/>")) + p(r("second line.", "<w:i/>")) +
              p(r("\u2014 Someone", "<w:i/>")) + para("Body one.") + para("Chapter 2", style("Heading1")) +
              para("All epigraph.", style("Epi"));
  ImportOutcome o = import_ok(doc_parts);
  ASSERT_EQ(o.book.sections.size(), 2u);
  ASSERT_TRUE(o.book.sections[0].epigraph);
  EXPECT_EQ(o.book.sections[0].epigraph->attribution, "Someone");
  EXPECT_EQ(mdtest::render(o.book.sections[0].epigraph->text), "\"First line,\" br \"second line.\"");
  EXPECT_EQ(mdtest::render(o.book.sections[0].blocks), "p(\"Body one.\")");
  ASSERT_TRUE(o.book.sections[1].epigraph);
  EXPECT_TRUE(o.book.sections[1].blocks.empty());
  // Most paragraphs one blank line apart: a double gap is a scene break.
  std::string body = para("Chapter 1", style("Heading1"));
  for (int i = 0; i < 4; ++i) body += para("Para " + std::to_string(i)) + "<w:p/>";
  body += "<w:p/>" + para("After the gap with seven words in it here");
  DocxSpec gaps;
  gaps.styles = kStyles;
  gaps.body = body;
  ImportOutcome g = import_ok(gaps);
  EXPECT_EQ(mdtest::render(g.book.sections[0].blocks),
            "p(\"Para 0\") ; p(\"Para 1\") ; p(\"Para 2\") ; p(\"Para 3\") ; break ; "
            "p(\"After the gap with seven words in it here\")");
  ASSERT_EQ(g.warnings.size(), 2u);
  const ImportWarning& w = g.warnings[0];
  EXPECT_EQ(w.kind, WarningKind::SceneBreaksFromBlankLines);
  EXPECT_EQ(w.detail, std::optional<WarningDetail>(SceneBreaksDetail{{{4, "After the gap with seven words\u2026"}}}));
}

const char* kBorder = "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"auto\"/></w:pBdr>";

TEST(DocxImport, LeftOutPicturesAndHorizontalLinesMakeNoBlankLineBreaks) {
  const std::string chart = p("<w:r><w:drawing><wp:inline><a:graphic><a:graphicData/></a:graphic></wp:inline></w:drawing></w:r>");
  // Word's horizontal line: a plain VML rule, and a picture line whose picture is a TIFF.
  const std::string rule = p("<w:r><w:pict><v:rect style=\"width:0;height:1.5pt\" o:hralign=\"center\" o:hrstd=\"t\" "
                             "o:hr=\"t\" fillcolor=\"#a0a0a0\" stroked=\"f\"/></w:pict></w:r>");
  const std::string picture_rule = p("<w:r><w:pict><v:shape o:hr=\"T\" o:hrpct=\"0\"><v:imagedata r:id=\"tif\" "
                                     "o:title=\"line\"/></v:shape></w:pict></w:r>", "<w:jc w:val=\"center\"/>");
  struct Case {
    std::string body;  // after the chapter heading
    std::string blocks;
    std::vector<WarningKind> warnings;
  } cases[] = {
      {para("One.") + p(drawing("tif")) + para("Two.") + p(drawing("tif")) + para("Three.") + p(drawing("gone")) +
           para("Four.") + p(drawing("out")) + para("Five.") + chart + para("Six."),
       "p(\"One.\") ; p(\"Two.\") ; p(\"Three.\") ; p(\"Four.\") ; p(\"Five.\") ; p(\"Six.\")",
       {WarningKind::ImageUnsupported, WarningKind::ImageMissing, WarningKind::ImageMissing,
        WarningKind::ImageUnsupported}},
      // A true blank line beside a left-out picture still makes its break.
      {para("One.") + p(drawing("tif")) + "<w:p/>" + para("Two."), "p(\"One.\") ; break ; p(\"Two.\")",
       {WarningKind::ImageUnsupported, WarningKind::SceneBreaksFromBlankLines}},
      {para("One.") + rule + para("Two.") + "<w:p/>" + picture_rule + "<w:p/>" + para("Three.") + rule,
       "p(\"One.\") ; break ; p(\"Two.\") ; break ; p(\"Three.\")", {}},
      // Word's typed rule ("---" and Enter): an empty paragraph with a border under it. A border
      // under text is no break; an empty paragraph whose style draws the border, or whose border
      // is set to none, is a blank line like any other.
      {para("One.") + p("", kBorder) + para("Two.") + p(r(" "), kBorder) + para("Three."),
       "p(\"One.\") ; break ; p(\"Two.\") ; break ; p(\"Three.\")", {}},
      {para("One.") + para("Two.", kBorder) + p("", style("Ruled")) + para("Three.") +
           p("", "<w:pBdr><w:bottom w:val=\"nil\"/></w:pBdr>") + para("Four."),
       "p(\"One.\") ; p(\"Two.\") ; break ; p(\"Three.\") ; break ; p(\"Four.\")",
       {WarningKind::SceneBreaksFromBlankLines}},
      // A line drawn inside a paragraph of text is left out with nothing else.
      {para("One.") + p(r("Two.") + "<w:r><w:pict><v:rect o:hr=\"t\"/></w:pict></w:r>"),
       "p(\"One.\") ; p(\"Two.\")", {}},
  };
  // Paragraphs without blank lines between them, so that one blank line is a scene break.
  std::string lead, lead_blocks;
  for (int i = 0; i < 8; ++i) {
    lead += para("Lead.");
    lead_blocks += "p(\"Lead.\") ; ";
  }
  for (const Case& c : cases) {
    DocxSpec doc_parts;
    doc_parts.styles = std::string(kStyles) + style_def("Ruled", "Ruled", "", kBorder);
    doc_parts.body = para("Chapter 1", style("Heading1")) + lead + c.body;
    doc_parts.rels = {{"tif", "http://x/image", "media/scan.tif"}, {"gone", "http://x/image", "media/gone.png"},
                      {"out", "http://x/image", "file:///c:/pic.png", true}};
    doc_parts.parts["word/media/scan.tif"] = mdtest::tiff_bytes();
    ImportOutcome o = import_ok(doc_parts);
    ASSERT_EQ(o.book.sections.size(), 1u) << c.body;
    EXPECT_EQ(mdtest::render(o.book.sections[0].blocks), lead_blocks + c.blocks) << c.body;
    std::vector<WarningKind> kinds;
    for (const ImportWarning& w : o.warnings) {
      if (w.kind != WarningKind::NoTitle) kinds.push_back(w.kind);
    }
    EXPECT_EQ(kinds, c.warnings) << c.body;
    EXPECT_TRUE(o.pictures.empty()) << c.body;
  }
  // A line across the typed title page does not stop it from being read as one.
  DocxSpec title_page;
  title_page.styles = kStyles;
  title_page.body = para("The Salt Road", "<w:jc w:val=\"center\"/>") + rule +
                    para("by Ida Brenn", "<w:jc w:val=\"center\"/>") + para("Chapter 1", "<w:pageBreakBefore/>") +
                    para(std::string(100, 'x'));
  ImportOutcome t = import_ok(title_page);
  EXPECT_EQ(t.book.metadata.title, "The Salt Road");
  EXPECT_EQ(kinds(t.book), "chapter");
}

TEST(DocxImport, LanguageAndAuthor) {
  const std::string english = para("Chapter 1", style("Heading1")) +
                              para("It was the end of the day and she had not been to the house for a week, but "
                                   "they said that it is on the hill with the old trees at the back of it.");
  struct Case {
    std::string core;
    std::string lang;
    std::string author;
  } cases[] = {
      {"<dc:language>en-GB</dc:language><dc:creator>UNKNOWN</dc:creator>", "en-GB", ""},
      {"<dc:language>de</dc:language><dc:creator> A. Writer </dc:creator>", "en", "A. Writer"},
      {"<dc:language>fr_CA</dc:language>", "en", ""},
      {"", "en", ""},
  };
  for (const Case& c : cases) {
    DocxSpec doc_parts;
    doc_parts.styles = kStyles;
    doc_parts.body = english;
    if (!c.core.empty()) doc_parts.core = c.core;
    ImportOutcome o = import_ok(doc_parts);
    EXPECT_EQ(o.book.metadata.lang, c.lang) << c.core;
    EXPECT_EQ(o.book.metadata.authors.empty() ? "" : o.book.metadata.authors[0], c.author) << c.core;
  }
  DocxSpec unguessed;
  unguessed.styles = kStyles;
  unguessed.core = "<dc:language>fr_CA</dc:language>";
  unguessed.body = para("Chapter 1", style("Heading1")) + para("Bonjour.");
  EXPECT_EQ(import_ok(unguessed).book.metadata.lang, "fr-CA");
}

}  // namespace
}  // namespace marrowleaf::import
