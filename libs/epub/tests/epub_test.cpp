// The builder: the modification time, the identifier, the document list, chapter numbers,
// fonts, the archive's entries and the Kindle form.
#include "epub/epub.h"

#include <gtest/gtest.h>

#include "epub/documents.h"
#include "epub/options_json.h"
#include "model/json_text.h"
#include "support/epub_support.h"
#include "typeset/theme.h"

namespace marrowleaf::epub {
namespace {

using model::SectionKind;
using testing::book_of;
using testing::paragraph;
using testing::section;

// Builds small books and checks what comes out at three depths: the list and texts of the
// documents, the package result with its identifier, fonts and pictures, and the finished archive
// read back entry by entry. Most tests start from the same default options and change a few
// fields, so an expected string shows the effect of those fields. Positions in the lists matter
// throughout, because the added pages come before the sections and shift them.
TEST(EpubBuilder, ModificationTimeIsChecked) {
  struct Case {
    const char* time;
    bool ok;
  };
  // The form and the range of each field are checked, not the calendar: 31 February passes, and so
  // do the year 0000 and second 60, which a leap second needs. Second 61, hour 24 and months or
  // days of 00 fail. The length is fixed, so one digit more or less is refused, and T and Z must
  // be capitals.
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
  // The refused text is quoted in the message with quotation marks, backslashes and line feeds
  // escaped, so that it stays on one line and its end can be seen.
  EXPECT_EQ(epub_error_message({EpubError::Kind::InvalidModified, "a\"b\\c\n"}),
            "the modification time \"a\\\"b\\\\c\\n\" is not of the form 2026-10-21T08:00:00Z");
}

// No identifier and a blank one are different inputs, hence the optional. An error comes back as a
// string with a prefix, which lets success and failure be compared in the same way.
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
  // The same names in another order give another identifier, and an empty author counts as well:
  // the two lists with an empty entry differ from each other. A change to how the hashed bytes are
  // put together would give existing books new identifiers, which is what these fixed values
  // guard.
  book.metadata.authors = {"Ann Writer", ""};
  EXPECT_EQ(identifier_of(book), "urn:uuid:62cbe5ce-8f03-881e-8cdd-155c4c6ff621");
  book.metadata.authors = {"", "Ann Writer"};
  EXPECT_EQ(identifier_of(book), "urn:uuid:cbca863c-7489-8c77-b400-43e0f9d830cd");
  book.metadata.authors = {"Ann Writer"};
  book.metadata.lang = "en-GB";
  EXPECT_EQ(identifier_of(book), "urn:uuid:fc0cd3a4-8f3b-8767-a76b-33f9519685fd");
  EXPECT_EQ(identifier_of(model::Book{}), "urn:uuid:8ff5fedd-4938-8fbc-8f8a-0fe11c6c2888");

  // The ISBN of the printed book does not identify the e-book, so the result is still a UUID.
  book.metadata.isbn_print = "978-3-16-148410-0";
  EXPECT_EQ(identifier_of(book).substr(0, 9), "urn:uuid:");
  // A given identifier is trimmed before use. One that is blank after trimming is an error and
  // does not fall back to the computed UUID.
  EXPECT_EQ(identifier_of(book, "  my-id \n"), "my-id");
  EXPECT_EQ(identifier_of(book, " \t"), "error: the book identifier is empty");
  book.metadata.isbn_ebook = "978-3-16-148410-9";  // wrong check digit: ignored
  EXPECT_EQ(identifier_of(book, "my-id"), "my-id");
  // The e-book ISBN has a valid check digit: the first twelve digits weighted 1 and 3 in turn add
  // up to 100, so the last must be 0. It goes before the given identifier, which is why the blank
  // one no longer causes an error, and its hyphens are dropped.
  book.metadata.isbn_ebook = "978-3-16-148410-0";
  EXPECT_EQ(identifier_of(book, " "), "urn:isbn:9783161484100");
}

std::vector<std::string> document_ids(const model::Book& book, const EpubOptions& options,
                                      const std::vector<model::Asset>& assets = {}) {
  const EbookDocuments docs = write_documents(book, assets, options);
  std::vector<std::string> ids;
  // Each document is folded into "id:title:matter", so a whole list can be compared at once and a
  // failure prints readably.
  for (const EpubDocument& d : docs.documents) ids.push_back(d.id + ":" + d.title + ":" + std::to_string(d.matter));
  return ids;
}

TEST(EpubBuilder, DocumentList) {
  using V = std::vector<std::string>;
  // The last number is the matter: 0 before the main text, 1 in it and 2 behind it. A section of
  // the kind Other shows all of this by its place, with 1 between two chapters and 2 after the
  // last one. Without a title it takes that of the book.
  const EpubOptions options = testing::default_options();
  // The half title and title page sections get no document of their own; the generated title page
  // stands for them. The ids still count them, so the dedication is s002. The contents page goes
  // in just before the first chapter.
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
  // A book without sections still has its three added pages, and their titles follow the language
  // of the book.
  EXPECT_EQ(document_ids(book_of({}, "de"), options),
            (V{"titlepage:A Book:0", "copyright:Impressum:0", "contents:Inhalt:0"}));
  // Other is a kind after epigraph, so it places the contents page; alone it is body matter.
  EXPECT_EQ(document_ids(book_of({section(SectionKind::Other, {}), section(SectionKind::Epigraph, {})}), options),
            (V{"titlepage:A Book:0", "copyright:Copyright:0", "contents:Contents:0", "s000:A Book:1", "s001:Epigraph:0"}));
}

TEST(EpubBuilder, BlankTextsFallBackBeforeEscaping) {
  // Each of these titles looks non-empty but consists of characters that XML cannot carry, such as
  // a bell, a DEL or U+FFFE, with at most a blank beside them. The test for blank must therefore
  // come after they are dropped, or the documents would end up with empty titles. Instead the
  // sections fall back to their label and the book to "Untitled".
  model::Book book = book_of({section(SectionKind::Chapter, "\a"), section(SectionKind::Part, "\x7f "),
                              section(SectionKind::Other, "\xef\xbf\xbe")});
  book.metadata.title = "\a";
  // The first author disappears, and the second is trimmed and takes its place on the title page.
  book.metadata.authors = {"\a", "  Ann  "};
  // The attribution is blank in the same sense, so the epigraph is written without an attribution
  // line.
  book.sections[0].epigraph = model::Epigraph{{testing::text("Words")}, std::string("\a")};
  EXPECT_EQ(document_ids(book, testing::default_options()),
            (std::vector<std::string>{"titlepage:Untitled:0", "copyright:Copyright:0", "contents:Contents:0",
                                      "s000:Chapter 1:1", "s001:Part I:1", "s002:Untitled:2"}));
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
  // Two designs for three sections: the list may be shorter than the book, and a section beyond
  // its end follows the general options.
  options.section_designs.resize(2);
  // The plain page is titled "Chapter" without a number and does not advance the count, so the
  // second section is Chapter 1 and the third Chapter 2.
  options.section_designs[0].plain_page = 1;
  EXPECT_EQ(document_ids(book, options), (std::vector<std::string>{"titlepage:A Book:0", "copyright:Copyright:0",
                                                                   "contents:Contents:0", "s000:Chapter:1",
                                                                   "s001:Chapter 1:1", "s002:Chapter 2:1"}));
  // The second section has a label form of its own and shows "I", while the third has no design
  // and follows the options with "Chapter Two". Indices 4 and 5 are these two, behind three added
  // pages and the plain page.
  options.chapter_label = 1;
  options.section_designs[1].chapter_label = 3;
  EXPECT_EQ(document_ids(book, options)[4], "s001:I:1");
  EXPECT_EQ(document_ids(book, options)[5], "s002:Chapter Two:1");
}

TEST(EpubBuilder, PartsCarryTheirLabelAsPrintSetsIt) {
  model::Book book = book_of({section(SectionKind::Part, {}), section(SectionKind::Part, "Winter"),
                              section(SectionKind::Part, {}), section(SectionKind::Part, {})});
  // The explicit number is far from the count of three on purpose, which shows that it is used as
  // given: XXI, or Twenty-One in words. The last part has no number and is left with the bare
  // word.
  book.sections[2].numbering = model::Numbering::explicit_number(21);
  book.sections[3].numbering = model::Numbering::none();
  struct Case {
    std::string lang;
    std::uint8_t chapter_label;
    std::vector<std::string> titles;
    std::string heading;  // of the titled part
  };
  // The titles join label and name with a colon, while the heading sets the label in a span and
  // needs none. German puts the ordinal first, as in "Zweiter Teil", so the label cannot be built
  // by adding a number to a word.
  const Case cases[] = {
      {"en", 0, {"Part I", "Part II: Winter", "Part XXI", "Part"}, "<h1><span class=\"label\">Part II</span> Winter</h1>"},
      {"en", 1, {"Part One", "Part Two: Winter", "Part Twenty-One", "Part"},
       "<h1><span class=\"label\">Part Two</span> Winter</h1>"},
      {"de", 1, {"Erster Teil", "Zweiter Teil: Winter", "Einundzwanzigster Teil", "Teil"},
       "<h1><span class=\"label\">Zweiter Teil</span> Winter</h1>"},
      // Print gives a part its roman number under every other chapter label, "none" included.
      {"de", 4, {"Teil I", "Teil II: Winter", "Teil XXI", "Teil"}, "<h1><span class=\"label\">Teil II</span> Winter</h1>"},
  };
  for (const Case& c : cases) {
    book.metadata.lang = c.lang;
    EpubOptions options = testing::default_options();
    options.chapter_label = c.chapter_label;
    const EbookDocuments docs = write_documents(book, {}, options);
    std::vector<std::string> titles, texts;
    for (std::size_t i = 0; i < docs.documents.size(); ++i) {
      // Added pages belong to no section and are skipped. After that, index 1 is the titled part
      // and index 3 the one without a number.
      if (!docs.documents[i].section) continue;
      titles.push_back(docs.documents[i].title);
      texts.push_back(docs.texts[i]);
    }
    EXPECT_EQ(titles, c.titles) << c.lang << int(c.chapter_label);
    EXPECT_NE(texts[1].find(c.heading), std::string::npos) << texts[1];
    // A part without number or title still has no heading.
    EXPECT_NE(texts[3].find("<section epub:type=\"part\" role=\"doc-part\">\n</section>"), std::string::npos)
        << texts[3];
  }
  // A part's own chapter label is the one its label follows; the navigation shows the label.
  book.metadata.lang = "en";
  EpubOptions options = testing::default_options();
  // One design for four parts: the first is spelled out as "Part One", and the second keeps the
  // roman number of the general options.
  options.section_designs.resize(1);
  options.section_designs[0].chapter_label = 1;
  auto built = build_epub(book, {}, options);
  ASSERT_TRUE(built.ok());
  const std::string nav = testing::read_archive(built.value()).files.at("OEBPS/nav.xhtml");
  EXPECT_NE(nav.find("<a href=\"text/s000.xhtml\">Part One</a>"), std::string::npos) << nav;
  EXPECT_NE(nav.find("<a href=\"text/s001.xhtml\">Part II: Winter</a>"), std::string::npos) << nav;
}

// The value of a property in the last rule of the sheet whose selector list holds the selector.
std::string declared(const std::string& sheet, const std::string& selector, const std::string& property) {
  std::string value;
  std::size_t start = 0;
  // The sheet is cut at each closing brace, and a later match overwrites an earlier one, as the
  // cascade does between rules of equal specificity. If no rule declares the property, the result
  // is an empty string.
  for (std::size_t end = sheet.find('}'); end != std::string::npos; start = end + 1, end = sheet.find('}', start)) {
    const std::string rule = sheet.substr(start, end - start);
    const auto brace = rule.find('{');
    if (brace == std::string::npos) continue;
    bool listed = false;
    std::size_t s = 0;
    const std::string selectors = rule.substr(0, brace);
    while (s <= selectors.size()) {
      const auto comma = selectors.find(',', s);
      std::string one = selectors.substr(s, comma == std::string::npos ? std::string::npos : comma - s);
      // For a piece made of blanks alone the first erase gets npos and empties it; in the second,
      // npos + 1 wraps to 0, which is harmless.
      one.erase(0, one.find_first_not_of(" \n"));
      one.erase(one.find_last_not_of(" \n") + 1);
      listed = listed || one == selector;
      if (comma == std::string::npos) break;
      s = comma + 1;
    }
    const std::string body = rule.substr(brace + 1);
    const auto at = body.find(property + ":");
    // The character before the property must be a blank or a newline, or a search for "align"
    // would be satisfied by "text-align". For "p { text-align: left; }" the value returned is
    // "left".
    if (!listed || at == std::string::npos || (at > 0 && body[at - 1] != ' ' && body[at - 1] != '\n')) continue;
    const auto from = at + property.size() + 1;
    value = body.substr(from, body.find(';', from) - from);
    value.erase(0, value.find_first_not_of(' '));
  }
  return value;
}

TEST(EpubBuilder, FrontMatterPagesFollowThePrintThemes) {
  model::Book book = book_of({section(SectionKind::Dedication, {}, {paragraph("For Ann.")}),
                              section(SectionKind::Copyright, {}, {paragraph("\u00A9 2026 Ann"), paragraph("ISBN 1")}),
                              section(SectionKind::Chapter, "One", {paragraph("Text.")})});
  book.metadata.subtitle = "A Tale";
  book.metadata.publisher = "Lantern Press";
  auto themes = typeset::built_in_themes();
  ASSERT_TRUE(themes.ok());
  // Every theme: the title page centred with an italic subtitle, the dedication centred in
  // italics, the copyright page flush left without indents; and each theme's own touches.
  const std::vector<std::array<std::string, 3>> common{
      {"section.titlepage p", "text-align", "center"},   {"section.titlepage p.subtitle", "font-style", "italic"},
      {"section.dedication p", "text-align", "center"},  {"section.dedication", "font-style", "italic"},
      {"section.dedication p", "text-indent", "0"},      {"section.copyright p", "text-align", "left"},
      {"section.copyright p", "text-indent", "0"},
  };
  // An empty expected value means that no matching rule declares the property at all, which is how
  // the minimal theme differs from the classic one here.
  const std::map<std::string, std::array<std::string, 3>> own{
      {"classic", {"section.titlepage p.author", "text-transform", "uppercase"}},
      {"literary", {"section.titlepage p.author", "font-variant", "small-caps"}},
      {"minimal", {"section.titlepage p.author", "text-transform", ""}},
      {"modern", {"section.titlepage p", "font-family", "sans-serif"}},
  };
  // Together with the lookup by id further down, which throws for an unknown id, this ties the
  // table to the set of themes: a new theme fails the test until it has an entry.
  ASSERT_EQ(themes.value().size(), own.size());
  for (const typeset::Theme& theme : themes.value()) {
    EpubOptions options = testing::default_options();
    options.theme_css = std::string(theme.epub_css);
    auto built = build_epub(book, {}, options);
    ASSERT_TRUE(built.ok());
    const testing::Archive a = testing::read_archive(built.value());
    const std::string& css = a.files.at("OEBPS/style/book.css");
    for (const auto& [selector, property, value] : common) {
      EXPECT_EQ(declared(css, selector, property), value) << theme.id << ": " << selector << " " << property;
    }
    const auto& [selector, property, value] = own.at(theme.id);
    EXPECT_EQ(declared(css, selector, property), value) << theme.id << ": " << selector << " " << property;
    // The selectors above have an effect only if the pages carry the classes they name, so the
    // section tags are checked along with the sheet.
    EXPECT_NE(a.files.at("OEBPS/text/s000.xhtml").find("role=\"doc-dedication\" class=\"dedication\">"),
              std::string::npos);
    EXPECT_NE(a.files.at("OEBPS/text/s001.xhtml").find("<section epub:type=\"copyright-page\" class=\"copyright\">"),
              std::string::npos);
  }
}

TEST(EpubBuilder, PackageCarriesPublisherAndRights) {
  struct Case {
    std::optional<std::string> publisher, copyright, rights;
    std::string expected;  // the elements between the creators and the language
  };
  const Case cases[] = {
      {{}, {}, {}, ""},
      {"Lantern & Sons ", "\u00A9 2026 Ann", "All \"rights\" reserved.",
       "<dc:publisher>Lantern &amp; Sons</dc:publisher>\n<dc:rights>\u00A9 2026 Ann</dc:rights>\n"
       "<dc:rights>All \u201Crights\u201D reserved.</dc:rights>\n"},
      {" ", {}, "Some rights.", "<dc:rights>Some rights.</dc:rights>\n"},
      {{}, "\u00A9 Ann", " ", "<dc:rights>\u00A9 Ann</dc:rights>\n"},
  };
  for (const Case& c : cases) {
    model::Book book = book_of({});
    book.metadata.publisher = c.publisher;
    book.metadata.copyright = c.copyright;
    book.metadata.imprint.rights = c.rights;
    auto built = build_epub(book, {}, testing::default_options());
    ASSERT_TRUE(built.ok());
    const std::string opf = testing::read_archive(built.value()).files.at("OEBPS/content.opf");
    const std::string after = "marc:relators\">aut</meta>\n";
    // The slice runs from the end of the author's role line to the language element, so an
    // unexpected element in between fails the comparison as well.
    const auto from = opf.find(after) + after.size();
    EXPECT_EQ(opf.substr(from, opf.find("<dc:language>") - from), c.expected) << c.expected;
  }
}

TEST(EpubBuilder, ArchiveLayout) {
  // The chapter uses the svg before the cover picture. The cover is nevertheless listed first,
  // because the cover page comes before the chapter, and using it twice does not store it twice.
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
  // The fixed part of a local ZIP header is 30 bytes long and the entry name follows, so this
  // looks at the raw bytes. Readers recognise an EPUB by finding "mimetype" there, which requires
  // it to be the first entry.
  EXPECT_EQ(built.value().bytes.substr(30, 8), "mimetype");
  EXPECT_EQ(a.names, (std::vector<std::string>{"mimetype", "META-INF/container.xml", "OEBPS/content.opf",
                                               "OEBPS/nav.xhtml", "OEBPS/toc.ncx", "OEBPS/style/book.css",
                                               "OEBPS/text/cover.xhtml", "OEBPS/text/titlepage.xhtml",
                                               "OEBPS/text/copyright.xhtml", "OEBPS/text/contents.xhtml",
                                               "OEBPS/text/s000.xhtml", "OEBPS/images/cover.png",
                                               "OEBPS/images/pic.svg", "OEBPS/fonts/F-Regular.ttf"}));
  // 0 means stored and 8 deflated. The mimetype entry must be stored, as the EPUB container format
  // demands. The PNG is stored as well, since its data is already compressed, while the svg and
  // the font are deflated.
  EXPECT_EQ(a.methods, (std::vector<std::uint16_t>{0, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0, 8, 8}));
  EXPECT_EQ(a.files.at("mimetype"), "application/epub+zip");
  EXPECT_EQ(a.files.at("META-INF/container.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container version=\"1.0\" "
            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
            "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n");
  const std::string& opf = a.files.at("OEBPS/content.opf");
  // The cover has a fixed id, which the meta element checked below refers to. The numbering still
  // counts it, so the next picture is img2.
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
  // The first picture declares an entity with plain text, which is replaced by its value, so the
  // width becomes 4. The document type, the event attribute, the script and the outside reference
  // are removed, and the image element stays behind empty. The second nests one entity in another,
  // and for that the whole picture is refused.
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
  // A refused picture must be absent from the archive, the manifest and the chapter alike: a
  // reference left in one of them would point to nothing.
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
  // The bold face is packed if something will be set in it. Strong text needs it, and so does a
  // sub-heading, unless the theme gives it normal weight. The level 2 heading is written as h3,
  // which is the selector the theme rules here address. The chapter title does not count, as the
  // first case shows.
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
  // This setting supplies the hyphens rule that is looked for at the end.
  options.text_align = 2;
  auto built = build_epub(book, {testing::asset("cover.png", testing::png(1600, 2560))}, options);
  ASSERT_TRUE(built.ok());
  const testing::Archive a = testing::read_archive(built.value());
  EXPECT_EQ(a.files.count("OEBPS/text/cover.xhtml"), 0u);
  EXPECT_EQ(a.files.at("OEBPS/nav.xhtml").find("epub:type=\"cover\""), std::string::npos);
  // The cover page is gone, but the picture is still named as the cover in the package, which is
  // where Kindle takes it from.
  EXPECT_NE(a.files.at("OEBPS/content.opf").find("<meta name=\"cover\" content=\"cover-image\"/>"), std::string::npos);
  const std::string& css = a.files.at("OEBPS/style/book.css");
  // Properties with the -epub- prefix are left out of the whole sheet, and the standard hyphens
  // property has to stand as the last line of its rule.
  EXPECT_EQ(css.find("-epub-"), std::string::npos);
  EXPECT_NE(css.find("  hyphens: manual;\n}"), std::string::npos);
}

TEST(EpubBuilder, OptionsJsonRoundTrip) {
  EpubOptions options = testing::fixture_options("gallery-options.json");
  // The fonts are filled in from a known family so that the list of faces makes the round trip as
  // well.
  options.fonts = ebook_fonts("Libertinus Serif");
  EpubOptions again;
  auto value = model::json::parse(epub_options_to_json(options));
  ASSERT_TRUE(value.ok());
  ASSERT_TRUE(apply_epub_options_json(value.value(), again).ok());
  // The second set starts from the defaults, so a field that is not written or not read back shows
  // up as a difference if the fixture gives it another value.
  EXPECT_EQ(again, options);
  EpubOptions target;
  // One known and one unknown key: the unknown one is refused by name rather than skipped, so a
  // misspelt option does not go unnoticed.
  auto unknown = model::json::parse("{\"kindle\": true, \"colour\": 1}");
  auto applied = apply_epub_options_json(unknown.value(), target);
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error(), "options: unknown key `colour` in the options");
  // 256 is one more than eight bits can hold; it is refused instead of being cut down to fit.
  auto range = model::json::parse("{\"figure_radius\": 256}");
  EXPECT_FALSE(apply_epub_options_json(range.value(), target).ok());
}

}  // namespace
}  // namespace marrowleaf::epub
