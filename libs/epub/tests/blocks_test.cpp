// Section documents block by block: paragraph classes, headings and ids, opening paragraphs,
// verse, tables, pictures, scene breaks, notes, headings of sections and the added pages.
#include <gtest/gtest.h>

#include "epub/documents.h"
#include "support/epub_support.h"

namespace marrowleaf::epub {
namespace {

using model::Block;
using model::Inline;
using model::SectionKind;
using testing::paragraph;
using testing::section;
using testing::text;

// The document text of the book's section `index`.
std::string document_of(const model::Book& book, const EpubOptions& options, std::size_t index = 0,
                        const std::vector<model::Asset>& assets = {}) {
  // The match is on the section index a document carries, not on its position, because added pages
  // such as the title page stand before the sections. Documents and texts run in parallel, so the
  // index found in one serves the other.
  const EbookDocuments docs = write_documents(book, assets, options);
  for (std::size_t i = 0; i < docs.documents.size(); ++i) {
    if (docs.documents[i].section == index) return docs.texts[i];
  }
  return "(no document)";
}

// What stands between the section's start tag line and its end tag.
std::string body_of(const std::string& document) {
  // The search starts at the section tag and skips to the end of its line; the end tag is searched
  // from the back. A section with nothing in it gives start + 1 == end and so an empty string,
  // which differs from the "(no section)" of a document without one.
  const auto start = document.find('\n', document.find("<section"));
  const auto end = document.rfind("</section>");
  if (start == std::string::npos || end == std::string::npos) return "(no section)";
  return document.substr(start + 1, end - start - 1);
}

std::string chapter_body(std::vector<Block> blocks, const EpubOptions& options = testing::default_options(),
                         const std::vector<model::Asset>& assets = {}) {
  // A dedication without a title writes no heading, and its first paragraph is an ordinary flush
  // one rather than an opening, so the expected strings hold just the blocks under test.
  return body_of(document_of(testing::book_of({section(SectionKind::Dedication, {}, std::move(blocks))}), options, 0, assets));
}

Block aligned(std::string s, const char* align) {
  // Alignment has no field of its own in the paragraph: it travels as a JSON string under the
  // "align" key of the extra values.
  Block::Paragraph p{{text(std::move(s))}, {}};
  p.extra["align"] = model::json::Value(std::string(align));
  return p;
}

Block heading(std::uint8_t level, std::string s) { return Block::Heading{level, {text(std::move(s))}, {}}; }

TEST(EpubBlocks, ParagraphClassesFollowTheBlockBefore) {
  // A paragraph is flush at the start and after a heading, a centred paragraph or a scene break:
  // a, b, f and g. After a right-aligned one it is plain, as d shows. The page break writes
  // nothing here and leaves h plain. The value "Center" with a capital is not recognised, so i is
  // plain too.
  EXPECT_EQ(chapter_body({paragraph("a"), heading(1, "H"), paragraph("b"), aligned("c", "right"), paragraph("d"),
                          aligned("e", "center"), paragraph("f"), Block::SceneBreak{}, paragraph("g"),
                          Block::PageBreak{}, paragraph("h"), aligned("i", "Center")}),
            "<p class=\"flush\">a</p>\n<h2>H</h2>\n<p class=\"flush\">b</p>\n<p class=\"align-right\">c</p>\n<p>d</p>\n"
            "<p class=\"align-center\">e</p>\n<p class=\"flush\">f</p>\n"
            "<div class=\"scene-break\" role=\"separator\">* * *</div>\n<p class=\"flush\">g</p>\n<p>h</p>\n<p>i</p>\n");
  EpubOptions loose = testing::default_options();
  // With alignment switched off the centred paragraph counts as an ordinary one in both respects:
  // it takes the flush class after the heading, and the paragraph behind it is no longer flush.
  loose.keep_alignment = false;
  EXPECT_EQ(chapter_body({heading(1, "H"), aligned("c", "center"), paragraph("d")}, loose),
            "<h2>H</h2>\n<p class=\"flush\">c</p>\n<p>d</p>\n");
}

TEST(EpubBlocks, HeadingLevelsAndIds) {
  EpubOptions options = testing::default_options();
  options.toc_depth = 7;  // held at two levels
  // Block headings start one level below the h1 of the section: 2 gives h3 and 3 gives h4. Level 0
  // is treated like 1 and gives h2, and 9 is held at h6. Ids go to the two upper levels and are
  // numbered in order; the heading inside the quotation gets none although its level would
  // qualify.
  EXPECT_EQ(chapter_body({heading(0, "a"), heading(2, "b"), heading(3, "c"), heading(9, "d"),
                          Block::BlockQuote{{heading(1, "e")}, {}}},
                         options),
            "<h2 id=\"toc-1\">a</h2>\n<h3 id=\"toc-2\">b</h3>\n<h4>c</h4>\n<h6>d</h6>\n<blockquote>\n<h2>e</h2>\n"
            "</blockquote>\n");
  // At depth 0 no heading is a contents target, so even the top level loses its id.
  options.toc_depth = 0;
  EXPECT_EQ(chapter_body({heading(1, "a")}, options), "<h2>a</h2>\n");
}

TEST(EpubBlocks, OpeningParagraphs) {
  struct Case {
    std::vector<Inline> runs;
    const char* first;
  };
  // In these cases the lead-in covers the first three words, with a quotation mark before them
  // included. The opening class is withheld when the text starts with a dash, with a quotation
  // mark followed by a space, with an emphasised run or without any letter. The last case shows
  // that the span ends within the first run and leaves the later emphasis alone. Straight quotes
  // and three dots are already typographic in the output.
  const Case cases[] = {
      {{text("\u201EJa, sagte sie leise.")}, "<p class=\"opening\"><span class=\"lead-in\">\u201EJa, sagte sie</span> leise.</p>"},
      {{text(" \u00BBJa nein doch")}, "<p class=\"opening\"><span class=\"lead-in\"> \u00BBJa nein doch</span></p>"},
      {{text("- Ja, sagte sie.")}, "<p>- Ja, sagte sie.</p>"},
      {{text("\u201E Ja, sagte sie.")}, "<p>\u201E Ja, sagte sie.</p>"},
      {{Inline::Emphasis{{text("Ja")}}, text(" and more")}, "<p><em>Ja</em> and more</p>"},
      {{text("...")}, "<p>\u2026</p>"},
      {{text("\"One\" two three four"), Inline::Emphasis{{text(" five")}}},
       "<p class=\"opening\"><span class=\"lead-in\">\u201COne\u201D two three</span> four<em> five</em></p>"},
  };
  for (const Case& c : cases) {
    const model::Book book = testing::book_of({section(SectionKind::Chapter, "T", {Block::Paragraph{c.runs, {}}})});
    const std::string body = body_of(document_of(book, testing::default_options()));
    // The chapter heading stands before the paragraph, so the line is searched for rather than
    // compared. The newline added to it makes sure that nothing follows the closing tag.
    EXPECT_NE(body.find(std::string(c.first) + "\n"), std::string::npos) << body;
  }
  // After an opening sub-heading the paragraph is the lead; without lead-in no span.
  EpubOptions options = testing::default_options();
  options.lead_in = false;
  const model::Book book = testing::book_of({section(SectionKind::Chapter, "T", {heading(1, "Sub"), paragraph("Once upon a time.")})});
  EXPECT_EQ(body_of(document_of(book, options)), "<h1><span class=\"label\">Chapter 1</span> T</h1>\n<h2>Sub</h2>\n"
                                                 "<p class=\"lead\">Once upon a time.</p>\n");
  // An alignment of its own wins over the opening class on the first paragraph of a chapter, and
  // the next paragraph is flush because it follows a centred one.
  const model::Book centred = testing::book_of({section(SectionKind::Chapter, {}, {aligned("Once.", "center"), paragraph("x")})});
  EXPECT_EQ(body_of(document_of(centred, options)),
            "<h1><span class=\"label\">Chapter 1</span></h1>\n<p class=\"align-center\">Once.</p>\n<p class=\"flush\">x</p>\n");
}

TEST(EpubBlocks, VerseStanzas) {
  // Empty lines separate stanzas: the two in the middle make one break, and the one at the end
  // makes none. The indents run in step with the lines, empty ones included, so C takes the fifth
  // value, 8, which is held at i6. There are six lines but five indents, and the missing one does
  // no harm. An indent of 0 adds no class.
  Block::Verse verse{{{text("A")}, {text("B")}, {}, {}, {text("C")}, {}}, {0, 3, 0, 0, 8}, {}};
  EXPECT_EQ(chapter_body({verse}),
            "<div class=\"verse\">\n<p><span class=\"line\">A</span><br class=\"between-lines\"/>\n"
            "<span class=\"line i3\">B</span></p>\n<p><span class=\"line i6\">C</span></p>\n</div>\n");
}

TEST(EpubBlocks, Tables) {
  model::Table table;
  table.columns = {{model::Align::Left, {}}, {model::Align::Right, {}}};
  // A header cell with nothing but a blank in it becomes a td, since an empty th would label no
  // column. Cells without an alignment take that of their column, as "B" does. The body cell
  // brings its own, which wins, and its first number, 2, is the column span.
  table.header_rows = 1;
  table.rows = {{{{text(" ")}, 1, 1, {}, {}}, {{text("B")}, 1, 1, {}, {}}},
                {{{text("1")}, 2, 1, model::Align::Center, {}}}};
  EXPECT_EQ(chapter_body({table}),
            "<table class=\"table\">\n<thead>\n<tr><td class=\"left\"></td><th scope=\"col\" class=\"right\">B</th></tr>\n"
            "</thead>\n<tbody>\n<tr><td colspan=\"2\" class=\"center\">1</td></tr>\n</tbody>\n</table>\n");
  // A table without rows writes no table element, but its caption survives as a paragraph.
  model::Table empty;
  empty.caption = std::vector<Inline>{text("Only \"caption\"")};
  EXPECT_EQ(chapter_body({empty}), "<p class=\"table-caption\">Only \u201Ccaption\u201D</p>\n");
}

TEST(EpubBlocks, Pictures) {
  const std::vector<model::Asset> assets{testing::asset("p.png", testing::png(100, 50))};
  auto image = [](std::string asset, model::Placement placement, std::optional<std::uint8_t> width,
                  std::optional<std::vector<Inline>> caption = std::nullopt) {
    // The alternative text has blanks around it and straight quotes inside on purpose: it comes
    // out trimmed and with typographic quotes, which need no escaping in the attribute.
    return Block::Image{std::move(asset), " Alt \"x\" ", std::move(caption), width, placement, model::Side::Outside, {}};
  };
  // A width of 70 beside the text is held at 50, and the outer side is written as right. The
  // heading must not run up next to the picture, so a clearing div goes before it; the paragraph,
  // which is meant to sit beside the picture, gets none.
  EXPECT_EQ(chapter_body({image("p.png", model::Placement::Beside, 70), paragraph("t"), heading(1, "H")},
                         testing::default_options(), assets),
            "<figure class=\"image beside right w-50\"><img src=\"../images/p.png\" alt=\"Alt \u201Cx\u201D\"/></figure>\n"
            "<p>t</p>\n<div class=\"clear\"></div>\n<h2>H</h2>\n");
  EpubOptions kindle = testing::default_options();
  // On Kindle the picture does not float: the figure loses the beside classes, and the width moves
  // to the img, where 30 is written as w-60.
  kindle.kindle = true;
  EXPECT_EQ(chapter_body({image("p.png", model::Placement::Beside, 30)}, kindle, assets),
            "<figure class=\"image\"><img src=\"../images/p.png\" alt=\"Alt \u201Cx\u201D\" class=\"w-60\"/></figure>\n");
  EpubOptions oval = testing::default_options();
  // The oval corners apply to the page picture but not to the one that bleeds, which takes no
  // width either. The page picture's width of 5 is raised to w-10. A picture missing from the
  // assets leaves its caption in a figure of its own, and without a caption it leaves nothing.
  oval.figure_corners = 2;
  EXPECT_EQ(chapter_body({image("p.png", model::Placement::Bleed, 5), image("p.png", model::Placement::Page, 5),
                          image("gone.png", model::Placement::Inline, {}, std::vector<Inline>{text("Cap")}),
                          image("gone.png", model::Placement::Inline, {})},
                         oval, assets),
            "<figure class=\"image page bleed\"><img src=\"../images/p.png\" alt=\"Alt \u201Cx\u201D\"/></figure>\n"
            "<figure class=\"image page\"><img src=\"../images/p.png\" alt=\"Alt \u201Cx\u201D\" class=\"w-10\" "
            "style=\"border-radius: 50%; aspect-ratio: 3 / 2; object-fit: cover\"/></figure>\n"
            "<figure class=\"image\"><figcaption>Cap</figcaption></figure>\n");
  // Inside a quotation a picture set beside the text falls back to a figure in the flow and keeps
  // its width of 30 on the img.
  const std::string nested = chapter_body({Block::BlockQuote{{image("p.png", model::Placement::Beside, 30)}, {}}},
                                          testing::default_options(), assets);
  EXPECT_NE(nested.find("<figure class=\"image\"><img src=\"../images/p.png\" alt=\"Alt \u201Cx\u201D\" class=\"w-30\"/>"),
            std::string::npos);
}

TEST(EpubBlocks, SceneBreaks) {
  const std::vector<model::Asset> assets{testing::asset("orn.png", testing::png(30, 10))};
  struct Case {
    OrnamentKind kind;
    bool kindle;
    std::optional<std::uint8_t> height;  // with the picture set
    const char* start;
  };
  // The kind asked for is not the one written in every case: the lozenge turns into a rule on
  // Kindle, and the picture kind does so when no picture is set. Picture heights are held between
  // 1 and 4, so 0 gives h-1 and 9 gives h-4.
  const Case cases[] = {
      {OrnamentKind::Asterisk, false, {}, "<div class=\"scene-break\" role=\"separator\">*</div>"},
      {OrnamentKind::Rule, false, {}, "<div class=\"scene-break rule\" role=\"separator\"></div>"},
      {OrnamentKind::Space, false, {}, "<div class=\"scene-break space\" role=\"separator\"></div>"},
      {OrnamentKind::Lozenge, true, {}, "<div class=\"scene-break rule\" role=\"separator\"></div>"},
      {OrnamentKind::Lozenge, false, {},
       "<div class=\"scene-break ornament\" role=\"separator\"><svg xmlns=\"http://www.w3.org/2000/svg\" "
       "class=\"orn-lozenge\" viewBox=\"29 -519 608 608\" width=\"0.456em\" height=\"0.456em\" "
       "aria-hidden=\"true\" focusable=\"false\" fill=\"currentColor\"><path d=\"M29 -215L333 89L637 -215L333 "
       "-519ZM80 -218L329 -467L585 -211L336 38Z\"/></svg></div>"},
      {OrnamentKind::Image, false, {}, "<div class=\"scene-break rule\" role=\"separator\"></div>"},
      {OrnamentKind::Image, false, 0, "<div class=\"scene-break image\" role=\"separator\"><img src=\"../images/orn.png\" alt=\"\" class=\"h-1\"/></div>"},
      {OrnamentKind::Image, false, 9, "<div class=\"scene-break image\" role=\"separator\"><img src=\"../images/orn.png\" alt=\"\" class=\"h-4\"/></div>"},
  };
  for (const Case& c : cases) {
    EpubOptions options = testing::default_options();
    options.scene_break = c.kind;
    options.fallback_scene_break = OrnamentKind::Rule;
    options.kindle = c.kindle;
    // The picture is set just for the cases with a height, which lets the first Image case run
    // without one.
    if (c.height) options.scene_break_image = SceneBreakImage{"orn.png", *c.height};
    EXPECT_EQ(chapter_body({Block::SceneBreak{}}, options, assets), std::string(c.start) + "\n");
  }
  EpubOptions missing = testing::default_options();
  missing.scene_break = OrnamentKind::Image;
  missing.scene_break_image = SceneBreakImage{"deleted.png", 2};
  const EbookDocuments docs = write_documents(testing::book_of({section(SectionKind::Chapter, "T", {Block::SceneBreak{}})}),
                                              assets, missing);
  // A scene-break picture that is not among the assets must not be registered, or the package
  // would list a file it cannot supply.
  EXPECT_TRUE(docs.pictures.pictures().empty());
  EpubOptions pair = testing::default_options();
  pair.scene_break = OrnamentKind::Fleurons;
  const std::string svg = chapter_body({Block::SceneBreak{}}, pair);
  EXPECT_NE(svg.find("</path>"), 0u);
  // The pair is one svg with two paths, the second moved 1456 units to the right so that it stands
  // next to the first.
  EXPECT_NE(svg.find("\"/><path transform=\"translate(1456 0)\" d=\"M"), std::string::npos);
}

TEST(EpubBlocks, Notes) {
  // A note inside a link is the awkward case: anchors may not nest in HTML, so the reference is
  // written after the closing tag of the link. The second note begins with a list, which has no
  // paragraph to hold the backlink, and therefore gets a paragraph with the backlink alone. Both
  // asides follow the paragraph that refers to them.
  const Inline note_in_link = Inline::Link{"https://example.org", {text("site"), Inline::Footnote{{paragraph("N1")}}}};
  const Block list_note = Block::List{false, {{paragraph("item")}}, {}};
  const Block::Paragraph p{{note_in_link, text(" and"), Inline::Footnote{{list_note}}}, {}};
  EXPECT_EQ(chapter_body({p}),
            "<p class=\"flush\"><a href=\"https://example.org\">site</a><sup><a epub:type=\"noteref\" role=\"doc-noteref\" "
            "id=\"fnref1\" href=\"#fn1\">1</a></sup> and<sup><a epub:type=\"noteref\" role=\"doc-noteref\" id=\"fnref2\" "
            "href=\"#fn2\">2</a></sup></p>\n"
            "<aside epub:type=\"footnote\" role=\"doc-footnote\" id=\"fn1\" class=\"footnote\">\n"
            "<p><a href=\"#fnref1\" role=\"doc-backlink\">1</a> N1</p>\n</aside>\n"
            "<aside epub:type=\"footnote\" role=\"doc-footnote\" id=\"fn2\" class=\"footnote\">\n"
            "<p><a href=\"#fnref2\" role=\"doc-backlink\">2</a></p>\n<ul>\n<li>item</li>\n</ul>\n</aside>\n");
  // Numbers restart in every document.
  const model::Book two = testing::book_of({section(SectionKind::Chapter, "A", {p}), section(SectionKind::Chapter, "B", {p})});
  EXPECT_NE(body_of(document_of(two, testing::default_options(), 1)).find("id=\"fnref1\""), std::string::npos);
}

TEST(EpubSections, Headings) {
  EpubOptions none = testing::default_options();
  // Under this label a chapter without a title still shows its bare number, since the heading
  // would otherwise be empty. With a title the number goes. A part keeps its full "Part I".
  none.chapter_label = 4;
  EXPECT_EQ(body_of(document_of(testing::book_of({section(SectionKind::Chapter, {})}), none)),
            "<h1><span class=\"label\">1</span></h1>\n");
  EXPECT_EQ(body_of(document_of(testing::book_of({section(SectionKind::Chapter, "T")}), none)), "<h1>T</h1>\n");
  EXPECT_EQ(body_of(document_of(testing::book_of({section(SectionKind::Part, {})}), none)),
            "<h1><span class=\"label\">Part I</span></h1>\n");
  model::Book unnumbered = testing::book_of({section(SectionKind::Part, {})});
  // With neither number nor title there is nothing to put in a heading, so no h1 is written and
  // the body is empty.
  unnumbered.sections[0].numbering = model::Numbering::none();
  EXPECT_EQ(body_of(document_of(unnumbered, none)), "");
  EpubOptions plain = testing::default_options();
  plain.title_rule = true;
  // Designs are matched to sections by index, so this one applies to the first section. On the
  // plain page the title stands below the picture, without a chapter label and without the title
  // rule that the options switch on. The whole document is searched because the classes on the
  // section tag matter here, and body_of cuts that tag off.
  plain.section_designs = {SectionDesign{}};
  plain.section_designs[0].plain_page = 0;
  plain.section_designs[0].plain_page_title = 1;
  const std::string document = document_of(
      testing::book_of({section(SectionKind::Chapter, "Plain", {Block::Image{"p.png", "", {}, {}, model::Placement::Page, {}, {}}})}),
      plain, 0, {testing::asset("p.png", testing::png(10, 10))});
  EXPECT_NE(document.find("<section epub:type=\"chapter\" role=\"doc-chapter\" class=\"plain-page no-heading\">\n"
                          "<figure class=\"image page\"><img src=\"../images/p.png\" alt=\"\"/></figure>\n<h1>Plain</h1>\n"
                          "</section>"),
            std::string::npos)
      << document;
  EpubOptions rule = testing::default_options();
  rule.title_rule = true;
  EXPECT_EQ(body_of(document_of(testing::book_of({section(SectionKind::Chapter, {})}), rule)),
            "<h1><span class=\"label\">Chapter 1</span></h1>\n<div class=\"title-rule\" role=\"presentation\"></div>\n");
  EpubOptions alone = rule;
  // This opener suppresses the rule although title_rule is still on in the copied options.
  alone.chapter_opener = 2;
  EXPECT_EQ(body_of(document_of(testing::book_of({section(SectionKind::Chapter, {})}), alone)),
            "<h1><span class=\"label\">Chapter 1</span></h1>\n");
}

TEST(EpubSections, AddedPages) {
  model::Book book = testing::book_of({});
  book.metadata.authors.clear();
  book.metadata.cover = "nowhere.png";
  book.metadata.isbn_ebook = "IsBn 978";
  book.metadata.imprint.address = "";
  const EbookDocuments docs = write_documents(book, {}, testing::default_options());
  EXPECT_EQ(body_of(docs.texts[1]), "<p>\u00A9 </p>\n<p>IsBn 978</p>\n<p></p>\n");
  book.metadata.isbn_ebook = "978";
  // The carriage return is dropped, the inner line feed becomes a br, and the one at the end adds
  // no empty line.
  book.metadata.imprint.address = "a\r\nb\n";
  EXPECT_NE(write_documents(book, {}, testing::default_options()).texts[1].find("<p>ISBN 978</p>\n<p>a<br/>b</p>\n"),
            std::string::npos);
  // A cover the registry refuses gives no cover page.
  book.metadata.cover = "tiff";
  // The length is passed explicitly because the header holds a zero byte, at which a plain C
  // string would end.
  const EbookDocuments tiff = write_documents(book, {testing::asset("tiff", std::string("MM\0*", 4) + std::string(8, '\0'))},
                                              testing::default_options());
  EXPECT_EQ(tiff.documents.front().id, "titlepage");
}

}  // namespace
}  // namespace marrowleaf::epub
