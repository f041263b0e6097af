// The builder: the modification time, the identifier, the document list, chapter numbers,
// fonts, the archive's entries and the Kindle form.
#include "epub/epub.h"

#include <gtest/gtest.h>

#include "epub/documents.h"
#include "epub/options_json.h"
#include "model/json_text.h"
#include "support/epub_support.h"

namespace marrowleaf::epub {
namespace {

using model::SectionKind;
using testing::book_of;
using testing::paragraph;
using testing::section;

TEST(EpubBuilder, ModificationTimeIsChecked) {
  struct Case {
    const char* time;
    bool ok;
  };
  const Case cases[] = {
      {"2026-02-31T23:59:60Z", true},  {"0000-12-01T00:00:00Z", true}, {"2026-13-01T08:00:00Z", false},
      {"2026-00-01T08:00:00Z", false}, {"2026-10-00T08:00:00Z", false}, {"2026-10-21T24:00:00Z", false},
      {"2026-10-21T08:60:00Z", false}, {"2026-10-21T08:00:61Z", false}, {"2026-10-21T08:00:0Z", false},
      {"2026-10-21T08:00:000Z", false}, {"2026-10-21t08:00:00Z", false}, {"2026-10-21T08:00:00z", false},
      {"2026-1a-21T08:00:00Z", false}, {"", false},
  };
  const model::Book book = book_of({});
  for (const Case& c : cases) {
    EpubOptions options = testing::default_options();
    options.modified = c.time;
    auto built = build_epub(book, {}, options);
    EXPECT_EQ(built.ok(), c.ok) << c.time;
    if (!built.ok()) {
      EXPECT_EQ(built.error().kind, EpubError::Kind::InvalidModified);
      EXPECT_EQ(epub_error_message(built.error()),
                std::string("the modification time \"") + c.time + "\" is not of the form 2026-10-21T08:00:00Z");
    }
  }
  EXPECT_EQ(epub_error_message({EpubError::Kind::InvalidModified, "a\"b\\c\n"}),
            "the modification time \"a\\\"b\\\\c\\n\" is not of the form 2026-10-21T08:00:00Z");
}

std::string identifier_of(const model::Book& book, std::optional<std::string> identifier = std::nullopt) {
  EpubOptions options = testing::default_options();
  options.identifier = std::move(identifier);
  auto built = build_epub_package(book, {}, options);
  if (!built.ok()) return "error: " + epub_error_message(built.error());
  return built.value().identifier;
}

TEST(EpubBuilder, Identifier) {
  // Expected UUIDs computed apart from this code (FNV-1a 128 over the stated bytes).
  model::Book book = book_of({});
  EXPECT_EQ(identifier_of(book), "urn:uuid:f1c4ee70-35d1-8047-9ce4-41e578bf8865");
  book.metadata.authors = {"Ann Writer", ""};
  EXPECT_EQ(identifier_of(book), "urn:uuid:62cbe5ce-8f03-881e-8cdd-155c4c6ff621");
  book.metadata.authors = {"", "Ann Writer"};
  EXPECT_EQ(identifier_of(book), "urn:uuid:cbca863c-7489-8c77-b400-43e0f9d830cd");
  book.metadata.authors = {"Ann Writer"};
  book.metadata.lang = "en-GB";
  EXPECT_EQ(identifier_of(book), "urn:uuid:fc0cd3a4-8f3b-8767-a76b-33f9519685fd");
  EXPECT_EQ(identifier_of(model::Book{}), "urn:uuid:8ff5fedd-4938-8fbc-8f8a-0fe11c6c2888");

  book.metadata.isbn_print = "978-3-16-148410-0";
  EXPECT_EQ(identifier_of(book).substr(0, 9), "urn:uuid:");
  EXPECT_EQ(identifier_of(book, "  my-id \n"), "my-id");
  EXPECT_EQ(identifier_of(book, " \t"), "error: the book identifier is empty");
  book.metadata.isbn_ebook = "978-3-16-148410-9";  // wrong check digit: ignored
  EXPECT_EQ(identifier_of(book, "my-id"), "my-id");
  book.metadata.isbn_ebook = "978-3-16-148410-0";
  EXPECT_EQ(identifier_of(book, " "), "urn:isbn:9783161484100");
}

std::vector<std::string> document_ids(const model::Book& book, const EpubOptions& options,
                                      const std::vector<model::Asset>& assets = {}) {
  const EbookDocuments docs = write_documents(book, assets, options);
  std::vector<std::string> ids;
  for (const EpubDocument& d : docs.documents) ids.push_back(d.id + ":" + d.title + ":" + std::to_string(d.matter));
  return ids;
}

TEST(EpubBuilder, DocumentList) {
  using V = std::vector<std::string>;
  const EpubOptions options = testing::default_options();
  EXPECT_EQ(document_ids(book_of({section(SectionKind::HalfTitle, {}), section(SectionKind::TitlePage, {}),
                                  section(SectionKind::Dedication, {}), section(SectionKind::Chapter, {})}),
                         options),
            (V{"titlepage:A Book:0", "copyright:Copyright:0", "s002:Dedication:0", "contents:Contents:0",
               "s003:Chapter 1:1"}));
  // A table-of-contents section places the contents page; a copyright section replaces the page.
  EXPECT_EQ(document_ids(book_of({section(SectionKind::Copyright, {}), section(SectionKind::Chapter, "One"),
                                  section(SectionKind::TableOfContents, {}), section(SectionKind::Other, {}),
                                  section(SectionKind::Chapter, "Two"), section(SectionKind::Other, "After")}),
                         options),
            (V{"titlepage:A Book:0", "s000:Copyright:0", "s001:One:1", "contents:Contents:0", "s003:A Book:1",
               "s004:Two:1", "s005:After:2"}));
  EXPECT_EQ(document_ids(book_of({}, "de"), options),
            (V{"titlepage:A Book:0", "copyright:Impressum:0", "contents:Inhalt:0"}));
  // Other is a kind after epigraph, so it places the contents page; alone it is body matter.
  EXPECT_EQ(document_ids(book_of({section(SectionKind::Other, {}), section(SectionKind::Epigraph, {})}), options),
            (V{"titlepage:A Book:0", "copyright:Copyright:0", "contents:Contents:0", "s000:A Book:1", "s001:Epigraph:0"}));
}

TEST(EpubBuilder, BlankTextsFallBackBeforeEscaping) {
  model::Book book = book_of({section(SectionKind::Chapter, "\a"), section(SectionKind::Part, "\x7f "),
                              section(SectionKind::Other, "\xef\xbf\xbe")});
  book.metadata.title = "\a";
  book.metadata.authors = {"\a", "  Ann  "};
  book.sections[0].epigraph = model::Epigraph{{testing::text("Words")}, std::string("\a")};
  EXPECT_EQ(document_ids(book, testing::default_options()),
            (std::vector<std::string>{"titlepage:Untitled:0", "copyright:Copyright:0", "contents:Contents:0",
                                      "s000:Chapter 1:1", "s001:Part:1", "s002:Untitled:2"}));
  const EbookDocuments docs = write_documents(book, {}, testing::default_options());
  EXPECT_NE(docs.texts[0].find("<h1 class=\"title\">Untitled</h1>"), std::string::npos);
  EXPECT_NE(docs.texts[0].find("<p class=\"author\">Ann</p>"), std::string::npos);
  EXPECT_EQ(docs.texts[3].find("attribution"), std::string::npos);
  EXPECT_EQ(docs.texts[3].find("<title></title>"), std::string::npos);
}

TEST(EpubBuilder, PlainPagesAreNotCounted) {
  model::Book book = book_of({section(SectionKind::Chapter, {}), section(SectionKind::Chapter, {}),
                              section(SectionKind::Chapter, {})});
  EpubOptions options = testing::default_options();
  options.section_designs.resize(2);
  options.section_designs[0].plain_page = 1;
  EXPECT_EQ(document_ids(book, options), (std::vector<std::string>{"titlepage:A Book:0", "copyright:Copyright:0",
                                                                   "contents:Contents:0", "s000:Chapter:1",
                                                                   "s001:Chapter 1:1", "s002:Chapter 2:1"}));
  options.chapter_label = 1;
  options.section_designs[1].chapter_label = 3;
  EXPECT_EQ(document_ids(book, options)[4], "s001:I:1");
  EXPECT_EQ(document_ids(book, options)[5], "s002:Chapter Two:1");
}

TEST(EpubBuilder, ArchiveLayout) {
  model::Book book = book_of({section(SectionKind::Chapter, "One",
                                      {model::Block::Image{"pic.svg", "", std::nullopt, std::nullopt, {}, {}, {}},
                                       model::Block::Image{"cover.png", "", std::nullopt, std::nullopt, {}, {}, {}}})});
  book.metadata.cover = "cover.png";
  const std::vector<model::Asset> assets{
      testing::asset("pic.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
      testing::asset("cover.png", testing::png(1600, 2560))};
  EpubOptions options = testing::default_options();
  options.fonts = {{"F", "F-Regular.ttf", "regular", false, false}, {"F", "F-Bold.otf", "bold", false, true}};
  auto built = build_epub_package(book, assets, options);
  ASSERT_TRUE(built.ok());
  const testing::Archive a = testing::read_archive(built.value().bytes);
  EXPECT_EQ(built.value().bytes.substr(30, 8), "mimetype");
  EXPECT_EQ(a.names, (std::vector<std::string>{"mimetype", "META-INF/container.xml", "OEBPS/content.opf",
                                               "OEBPS/nav.xhtml", "OEBPS/toc.ncx", "OEBPS/style/book.css",
                                               "OEBPS/text/cover.xhtml", "OEBPS/text/titlepage.xhtml",
                                               "OEBPS/text/copyright.xhtml", "OEBPS/text/contents.xhtml",
                                               "OEBPS/text/s000.xhtml", "OEBPS/images/cover.png",
                                               "OEBPS/images/pic.svg", "OEBPS/fonts/F-Regular.ttf"}));
  EXPECT_EQ(a.methods, (std::vector<std::uint16_t>{0, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0, 8, 8}));
  EXPECT_EQ(a.files.at("mimetype"), "application/epub+zip");
  EXPECT_EQ(a.files.at("META-INF/container.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container version=\"1.0\" "
            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
            "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n");
  const std::string& opf = a.files.at("OEBPS/content.opf");
  EXPECT_NE(opf.find("<item id=\"cover-image\" href=\"images/cover.png\" media-type=\"image/png\" "
                     "properties=\"cover-image\"/>\n<item id=\"img2\" href=\"images/pic.svg\""),
            std::string::npos);
  EXPECT_NE(opf.find("<item id=\"font-1\" href=\"fonts/F-Regular.ttf\" media-type=\"font/ttf\"/>"), std::string::npos);
  EXPECT_NE(opf.find("<meta name=\"cover\" content=\"cover-image\"/>\n</metadata>"), std::string::npos);
  // A bold face goes in only when bold text is there.
  EXPECT_EQ(built.value().fonts, (std::vector<std::string>{"F-Regular.ttf"}));
}

TEST(EpubBuilder, SvgPicturesGoInMadeSafeOrNotAtAll) {
  auto image = [](std::string id) { return model::Block::Image{std::move(id), "", std::nullopt, std::nullopt, {}, {}, {}}; };
  model::Book book = book_of({section(SectionKind::Chapter, "One", {image("safe.svg"), image("laughs.svg")})});
  const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
  const std::vector<model::Asset> assets{
      testing::asset("safe.svg", "<!DOCTYPE svg [<!ENTITY w \"4\">]><svg " + ns + " width=\"&w;\" onload=\"alert(1)\">"
                                 "<script>alert(2)</script><image href=\"http://example.org/x.png\"/></svg>"),
      testing::asset("laughs.svg", "<!DOCTYPE svg [<!ENTITY a \"ha\"><!ENTITY b \"&a;&a;\">]><svg " + ns + ">&b;</svg>")};
  auto built = build_epub_package(book, assets, testing::default_options());
  ASSERT_TRUE(built.ok());
  const testing::Archive a = testing::read_archive(built.value().bytes);
  EXPECT_EQ(a.files.at("OEBPS/images/safe.svg"),
            "<svg " + ns + " width=\"4\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image/></svg>\n");
  EXPECT_EQ(built.value().pictures, std::vector<std::string>{"images/safe.svg"});
  EXPECT_EQ(a.files.count("OEBPS/images/laughs.svg"), 0u);
  EXPECT_EQ(a.files.at("OEBPS/content.opf").find("laughs"), std::string::npos);
  EXPECT_EQ(a.files.at("OEBPS/text/s000.xhtml").find("laughs"), std::string::npos);
}

TEST(EpubBuilder, BoldFacesFollowWhatIsBold) {
  EpubOptions options = testing::default_options();
  options.fonts = {{"F", "F-Regular.otf", "r", false, false}, {"F", "F-Bold.otf", "b", false, true}};
  model::Block::Heading sub{2, {testing::text("Sub")}, {}};
  struct Case {
    std::vector<model::Block> blocks;
    std::string theme_css;
    bool bold;
  };
  const Case cases[] = {
      {{paragraph("plain")}, "", false},
      {{model::Block::Paragraph{{model::Inline::Strong{{testing::text("b")}}}, {}}}, "", true},
      {{sub}, "", true},
      {{sub}, "h3, h4 { font-weight: normal; }", false},
      {{sub}, "h3 { font-weight: bold; }", true},
  };
  for (const Case& c : cases) {
    options.theme_css = c.theme_css;
    auto built = build_epub_package(book_of({section(SectionKind::Chapter, "One", c.blocks)}), {}, options);
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(built.value().fonts.size(), c.bold ? 2u : 1u) << c.theme_css;
  }
}

TEST(EpubBuilder, KindleLeavesOutTheCoverPageAndEpubLines) {
  model::Book book = book_of({section(SectionKind::Chapter, "One", {paragraph("Text.")})});
  book.metadata.cover = "cover.png";
  EpubOptions options = testing::default_options();
  options.kindle = true;
  options.text_align = 2;
  auto built = build_epub(book, {testing::asset("cover.png", testing::png(1600, 2560))}, options);
  ASSERT_TRUE(built.ok());
  const testing::Archive a = testing::read_archive(built.value());
  EXPECT_EQ(a.files.count("OEBPS/text/cover.xhtml"), 0u);
  EXPECT_EQ(a.files.at("OEBPS/nav.xhtml").find("epub:type=\"cover\""), std::string::npos);
  EXPECT_NE(a.files.at("OEBPS/content.opf").find("<meta name=\"cover\" content=\"cover-image\"/>"), std::string::npos);
  const std::string& css = a.files.at("OEBPS/style/book.css");
  EXPECT_EQ(css.find("-epub-"), std::string::npos);
  EXPECT_NE(css.find("  hyphens: manual;\n}"), std::string::npos);
}

TEST(EpubBuilder, OptionsJsonRoundTrip) {
  EpubOptions options = testing::fixture_options("gallery-options.json");
  options.fonts = ebook_fonts("Libertinus Serif");
  EpubOptions again;
  auto value = model::json::parse(epub_options_to_json(options));
  ASSERT_TRUE(value.ok());
  ASSERT_TRUE(apply_epub_options_json(value.value(), again).ok());
  EXPECT_EQ(again, options);
  EpubOptions target;
  auto unknown = model::json::parse("{\"kindle\": true, \"colour\": 1}");
  auto applied = apply_epub_options_json(unknown.value(), target);
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error(), "options: unknown key `colour` in the options");
  auto range = model::json::parse("{\"figure_radius\": 256}");
  EXPECT_FALSE(apply_epub_options_json(range.value(), target).ok());
}

}  // namespace
}  // namespace marrowleaf::epub
