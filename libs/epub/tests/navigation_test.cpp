// Navigation: groups of documents, listed sub-headings and their ids, NCX depth and play order,
// contents-page links, and entries left out when their text would be empty.
#include "navigation.h"

#include <gtest/gtest.h>

#include "epub/documents.h"
#include "support/epub_support.h"

namespace marrowleaf::epub {
namespace {

using model::Block;
using model::SectionKind;
using testing::section;

Block heading_block(std::uint8_t level, std::string s) { return Block::Heading{level, {testing::text(std::move(s))}, {}}; }

// Each group as "head:child,child".
std::vector<std::string> groups_of(const model::Book& book, const EpubOptions& options = testing::default_options()) {
  // The groups point to their documents, so docs stays in a named local for as long as they are
  // read.
  const EbookDocuments docs = write_documents(book, {}, options);
  std::vector<std::string> out;
  for (const TocGroup& g : toc_groups(docs.documents, book)) {
    std::string line = g.head->id + ":";
    // A comma goes before each child but the first, so a group without children ends in its colon.
    for (std::size_t i = 0; i < g.children.size(); ++i) line += (i ? "," : "") + g.children[i]->id;
    out.push_back(line);
  }
  return out;
}

TEST(EpubNavigation, Groups) {
  using V = std::vector<std::string>;
  EXPECT_EQ(groups_of(testing::book_of({section(SectionKind::Part, "P"), section(SectionKind::Chapter, "A"),
                                        section(SectionKind::Other, "O"), section(SectionKind::Prologue, "Pro"),
                                        section(SectionKind::Chapter, "B"), section(SectionKind::Part, "Q"),
                                        section(SectionKind::Chapter, "C"), section(SectionKind::Copyright, {}),
                                        section(SectionKind::Afterword, "After"), section(SectionKind::Chapter, "D")})),
            (V{"s000:s001,s002", "s003:", "s004:", "s005:s006", "s008:", "s009:"}));
  // A chapter after the last body section's part is still body matter; one in back matter is not nested.
  EXPECT_EQ(groups_of(testing::book_of({section(SectionKind::Part, "P"), section(SectionKind::Afterword, "A"),
                                        section(SectionKind::Other, "O")})),
            (V{"s000:", "s001:", "s002:"}));
  // A half title gives no group of its own, which leaves just the title page.
  EXPECT_EQ(groups_of(testing::book_of({section(SectionKind::HalfTitle, {})})), V{"titlepage:"});
}

TEST(EpubNavigation, EntriesDepthAndPlayOrder) {
  // Chapter A holds the awkward cases: a level 2 heading before any level 1, a level 3 below the
  // deepest listing tested, a level 0, and a heading inside a block quote.
  const model::Book book = testing::book_of(
      {section(SectionKind::Chapter, "A", {heading_block(2, "early"), heading_block(1, "one"), heading_block(2, "one.a"), heading_block(3, "deep"),
                                           heading_block(0, "two"), Block::BlockQuote{{heading_block(1, "quoted")}, {}}}),
       section(SectionKind::Part, "P"), section(SectionKind::Chapter, "B", {heading_block(1, "b1")})});
  EpubOptions options = testing::default_options();
  const EbookDocuments docs = write_documents(book, {}, options);
  // Three documents come before the first section's, so section 0 is at index 3. The assertion
  // guards that offset for the checks below.
  const EpubDocument& a = docs.documents[3];
  ASSERT_EQ(a.id, "s000");
  EXPECT_TRUE(heading_entries(0, a, book).empty());
  const auto level1 = heading_entries(1, a, book);
  ASSERT_EQ(level1.size(), 2u);
  // Depth 1 lists "two" as well, although its level is 0. Ids count just the headings listed at
  // the given depth: "one" is toc-1 here but toc-2 at depth 2. The quoted heading is not listed.
  EXPECT_EQ(level1[0].id + level1[0].text + level1[1].id + level1[1].text, "toc-1onetoc-2two");
  const auto level2 = heading_entries(2, a, book);
  ASSERT_EQ(level2.size(), 3u);
  // "early" has no level 1 heading before it and so stands at the top. "one" is toc-2 and holds
  // "one.a" as toc-3; "deep" is left out without using up a number, so "two" is toc-4.
  EXPECT_EQ(level2[0].id, "toc-1");
  EXPECT_EQ(level2[0].text, "early");
  ASSERT_EQ(level2[1].children.size(), 1u);
  EXPECT_EQ(level2[1].children[0].id, "toc-3");
  EXPECT_EQ(level2[2].id, "toc-4");

  // Gives the deepest nesting over all groups, and at least 1.
  const auto depth = [&](std::uint8_t toc) {
    unsigned d = 1;
    for (const TocGroup& g : toc_groups(docs.documents, book)) d = std::max(d, ncx_group_depth(g, toc, book));
    return d;
  };
  EXPECT_EQ(depth(0), 2u);  // the part holds a chapter
  // Part P, chapter B and its heading "b1" make the three levels.
  EXPECT_EQ(depth(1), 3u);
  EXPECT_EQ(depth(2), 3u);  // the chapter with nested entries is not inside the part
  options.toc_depth = 2;
  // The new depth reaches the writers through this context. The document list made with the
  // default options is used again.
  const DocumentContext context = make_context(book, options);
  const std::string ncx = write_ncx(context, docs.documents, "urn:x", 3);
  // Play order runs depth first: A is 1, "early" 2 and "one" 3. The navPoint of "early" closes
  // before "one" opens, while A's stays open around both.
  EXPECT_NE(ncx.find("<navPoint id=\"np1\" playOrder=\"1\"><navLabel><text>A</text></navLabel><content src=\"text/s000.xhtml\"/>"
                     "<navPoint id=\"np2\" playOrder=\"2\"><navLabel><text>early</text></navLabel>"
                     "<content src=\"text/s000.xhtml#toc-1\"/></navPoint><navPoint id=\"np3\" playOrder=\"3\">"),
            std::string::npos)
      << ncx;
  // "one.a" and "two" took 4 and 5, so the part gets 6. Its navPoint is still open when B's
  // begins, which shows the nesting.
  EXPECT_NE(ncx.find("<navPoint id=\"np6\" playOrder=\"6\"><navLabel><text>Part I: P</text></navLabel><content src=\"text/s001.xhtml\"/>"
                     "<navPoint id=\"np7\" playOrder=\"7\"><navLabel><text>B</text>"),
            std::string::npos)
      << ncx;
  EXPECT_NE(ncx.find("<docAuthor><text>Ann Writer</text></docAuthor>\n<navMap>"), std::string::npos);
  const std::string contents = write_contents_document(context, docs.documents);
  // These links lack the "text/" folder that the NCX links have, since they are relative to the
  // contents page itself.
  EXPECT_NE(contents.find("<div class=\"toc-entry toc-h2\"><a href=\"s000.xhtml#toc-3\">one.a</a></div>"), std::string::npos);
  // The class follows the place in the list, not the heading's level: "b1" has level 1 but gets
  // toc-h2, because its chapter is already one step in under the part.
  EXPECT_NE(contents.find("<div class=\"toc-entry toc-sub\"><a href=\"s002.xhtml\">B</a></div>\n"
                          "<div class=\"toc-entry toc-h2\"><a href=\"s002.xhtml#toc-1\">b1</a></div>"),
            std::string::npos)
      << contents;
}

TEST(EpubNavigation, EntriesWithoutTextGiveWayToTheirChildren) {
  const model::Book book = testing::book_of(
      {section(SectionKind::Chapter, "A", {heading_block(1, " \a "), heading_block(2, "kept"), heading_block(1, "next")})});
  EpubOptions options = testing::default_options();
  // Set before the documents are written, because here the heading ids in their text must match
  // those in the navigation.
  options.toc_depth = 2;
  const EbookDocuments docs = write_documents(book, {}, options);
  const auto entries = heading_entries(2, docs.documents[3], book);
  // The first heading holds just spaces and a control character, so it has no text to show. Its
  // child "kept" moves up to the top level in its place.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id + " " + entries[0].text, "toc-2 kept");
  EXPECT_EQ(entries[1].id + " " + entries[1].text, "toc-3 next");
  // The heading without text keeps its id in the chapter and still uses up number 1. That is why
  // the entries start at toc-2 and their links hit the right headings.
  EXPECT_NE(docs.texts[3].find("<h2 id=\"toc-1\">"), std::string::npos);
  const std::string nav = write_nav_document(docs.context, docs.documents);
  EXPECT_EQ(nav.find("<a href=\"text/s000.xhtml#toc-1\">"), std::string::npos);
  EXPECT_NE(nav.find("<a href=\"text/s000.xhtml#toc-2\">kept</a>"), std::string::npos);
}

}  // namespace
}  // namespace marrowleaf::epub
