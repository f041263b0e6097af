// The e-book preflight: cover checks, table, space and picture walks, their order, fields and
// messages.
#include "epub/preflight.h"

#include <gtest/gtest.h>

#include "support/epub_support.h"

namespace marrowleaf::epub {
namespace {

using model::Block;
using model::Inline;
using model::SectionKind;
using testing::paragraph;
using testing::section;
using testing::text;

// Keeps the order of the findings, so one comparison checks which findings there are, how many and
// in what order.
std::vector<std::string> codes(const std::vector<EpubFinding>& findings) {
  std::vector<std::string> out;
  for (const EpubFinding& f : findings) out.emplace_back(epub_finding_code(f));
  return out;
}

// Sets the pixel size apart from the bytes. The cover checks go by these fields, so a few
// signature bytes can stand for a picture of any size.
model::Asset sized(const std::string& id, std::string bytes, std::uint32_t w, std::uint32_t h) {
  model::Asset a = testing::asset(id, std::move(bytes));
  a.width_px = w;
  a.height_px = h;
  return a;
}

TEST(EpubPreflight, Cover) {
  using V = std::vector<std::string>;
  model::Book book = testing::book_of({});
  auto findings = check_cover(book, {});
  EXPECT_EQ(codes(findings), V{"EPUB_NO_COVER"});
  EXPECT_EQ(epub_finding_message(findings[0]),
            "The book has no cover image. Apple Books, Kobo and Tolino show the cover from the e-book file.");
  // The book now names a cover but no picture has that id, which is a different finding from
  // naming none.
  book.metadata.cover = "c";
  findings = check_cover(book, {});
  EXPECT_EQ(codes(findings), V{"EPUB_COVER_MISSING"});
  EXPECT_EQ(epub_finding_message(findings[0]),
            "The cover image `c` is missing from the project, so the e-book has no cover.");

  // The messages may be fewer than the codes; an empty list means that just the codes are checked.
  struct Case {
    model::Asset asset;
    V codes;
    std::vector<std::string> messages;
  };
  std::string big_gif = testing::gif(1200, 1600);
  // Padding after the GIF data changes nothing but the byte count. 5,000,000 bytes are shown as
  // 5.0 MB, so a megabyte is a million bytes here.
  big_gif.resize(5'000'000, '\0');
  std::string jpeg("\xff\xd8\xff\xe0", 4);
  std::string exact = jpeg;
  // Exactly 4,000,000 bytes pass and one more does not. The message then says 4.1 MB: the size is
  // rounded up, as "4.0 MB" would seem to contradict the limit.
  exact.resize(4'000'000, '\0');
  std::string over = jpeg;
  over.resize(4'000'001, '\0');
  // The ratio limits are inclusive: 2240 / 1600 = 1.4 and 2720 / 1600 = 1.7 pass, while 2721 /
  // 1600 is just above 1.7 and fails, though printed as 1.70. The SVG without a size and the WebP
  // with width 0 get no size or ratio finding. The TIFF gets a single finding, since it cannot be
  // a cover at all; its signature needs an explicit length to keep the null byte.
  const Case cases[] = {
      {sized("c", big_gif, 1200, 1600),
       {"EPUB_COVER_FORMAT", "EPUB_COVER_TOO_LARGE", "EPUB_COVER_TOO_SMALL", "EPUB_COVER_RATIO"},
       {"The cover image `c` is in GIF format. Use a JPEG or PNG; not every store accepts other formats.",
        "The cover image `c` is 5.0 MB. Keep it under 4 MB, e.g. as a JPEG of quality 80\u201390.",
        "The cover image `c` is 1200 \u00D7 1600 pixels. Stores recommend at least 1600 pixels wide (e.g. 1600 \u00D7 2560).",
        "The cover image `c` is 1200 \u00D7 1600 pixels, 1.33 times as high as wide. Stores show covers about 1.5 to 1.6 "
        "times as high as wide (e.g. 1600 \u00D7 2560) and crop or pad others."}},
      {sized("c", exact, 1600, 2240), {}, {}},
      {sized("c", jpeg, 1600, 2720), {}, {}},
      {sized("c", over, 1600, 2721), {"EPUB_COVER_TOO_LARGE", "EPUB_COVER_RATIO"},
       {"The cover image `c` is 4.1 MB. Keep it under 4 MB, e.g. as a JPEG of quality 80\u201390.",
        "The cover image `c` is 1600 \u00D7 2721 pixels, 1.70 times as high as wide. Stores show covers about 1.5 to 1.6 "
        "times as high as wide (e.g. 1600 \u00D7 2560) and crop or pad others."}},
      {testing::asset("c", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), {"EPUB_COVER_FORMAT"}, {}},
      {sized("c", testing::webp_lossless(10, 10), 0, 2560), {"EPUB_COVER_FORMAT"}, {}},
      {testing::asset("c", std::string("II*\0", 4) + std::string(8, '\0')), {"EPUB_COVER_UNSUPPORTED"},
       {"The cover image `c` is in TIFF format, which e-books cannot use, so the e-book has no cover. Replace it with a "
        "JPEG or PNG."}},
  };
  for (const Case& c : cases) {
    findings = check_cover(book, {c.asset});
    EXPECT_EQ(codes(findings), c.codes) << c.asset.bytes.size();
    // Stops at the shorter list, so a missing finding fails in the comparison of codes above and
    // is not read out of bounds here.
    for (std::size_t i = 0; i < c.messages.size() && i < findings.size(); ++i) {
      EXPECT_EQ(epub_finding_message(findings[i]), c.messages[i]);
    }
  }
}

// With the default cell of one character, the table has as many characters as cells, e.g. 61 × 30
// = 1830 of both.
model::Table grid_table(std::size_t rows, std::size_t columns, const std::string& cell = "x") {
  model::Table t;
  t.columns.resize(columns);
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<model::TableCell> row(columns);
    for (auto& c : row) c.content = {text(cell)};
    t.rows.push_back(std::move(row));
  }
  return t;
}

// Needs a book without a cover: the first finding is dropped unseen, and erasing from an empty
// list would be undefined.
std::vector<EpubFinding> body_findings(const model::Book& book, const std::vector<model::Asset>& pictures = {}) {
  auto all = epub_preflight(book, pictures);
  all.erase(all.begin());  // the book has no cover
  return all;
}

TEST(EpubPreflight, Tables) {
  // The first table has 61 × 30 = 1830 cells, over the 1800 allowed. The last two differ by one
  // character per cell, on either side of the limit of 600; with 3606 characters at most, they
  // stay far below the limit for the whole table.
  model::Book book = testing::book_of({section(SectionKind::Chapter, "One", {grid_table(61, 30), grid_table(100, 2)}),
                                       section(SectionKind::Chapter, " ", {grid_table(3, 2, std::string(601, 'a')),
                                                                          grid_table(3, 2, std::string(600, 'a'))})});
  // Tables inside footnotes are walked too, both in a paragraph's note and in an epigraph's.
  const Block note_table = Block::Paragraph{{Inline::Footnote{{grid_table(100, 1)}}}, {}};
  book.sections[1].epigraph = model::Epigraph{{Inline::Footnote{{grid_table(1, 10)}}}, std::nullopt};
  book.sections[1].blocks.push_back(note_table);
  const auto findings = body_findings(book);
  // The first table also exceeds the recommended columns, but gets just the graver finding. The
  // table with cells of 600 characters gets none.
  ASSERT_EQ(codes(findings), (std::vector<std::string>{"EPUB_TABLE_TOO_LARGE", "EPUB_TABLE_LARGE", "EPUB_TABLE_LARGE",
                                                       "EPUB_TABLE_LARGE", "EPUB_TABLE_LARGE"}));
  EXPECT_EQ(epub_finding_message(findings[0]),
            "Table 1 (in \u201COne\u201D) has 61 rows and 30 columns, 1830 characters. Kindle does not show tables of more "
            "than 1800 cells or 20000 characters. Split the table in the manuscript.");
  EXPECT_EQ(epub_finding_severity(findings[1]), EpubSeverity::Info);
  EXPECT_EQ(epub_finding_message(findings[1]),
            "Table 2 (in \u201COne\u201D) has 100 rows and 2 columns. Amazon recommends tables of fewer than 100 rows and 10 "
            "columns. Consider splitting the table in the manuscript.");
  // The epigraph's note comes first in its section; a blank title gives no place.
  EXPECT_EQ(findings[2].number, 3u);
  // Exactly 10 columns are reported, as the advice is fewer than 10. The same holds for exactly
  // 100 rows in the second table.
  EXPECT_EQ(findings[2].columns, 10u);
  EXPECT_EQ(epub_finding_message(findings[3]),
            "Table 4 has a cell of 601 characters. Amazon recommends no whole paragraphs in the cells. Consider splitting "
            "the table in the manuscript.");
  // The numbers count tables in reading order, reported or not: the one with cells of 600
  // characters is table 5, so the table in the paragraph's note is 6.
  EXPECT_EQ(findings[4].number, 6u);
  EXPECT_EQ(epub_finding_section(findings[4]), std::optional<std::size_t>(1));
  const auto fields = epub_finding_fields(findings[3]);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[3].first, "longest_cell");
  EXPECT_EQ(std::get<std::uint64_t>(fields[3].second), 601u);

  // Filled in by hand, since none of the tables above has both too many rows and too long a cell.
  // The message must then join the two recommendations in one sentence.
  EpubFinding both;
  both.kind = EpubFindingKind::TableLarge;
  both.number = 7;
  both.rows = 120;
  both.columns = 3;
  both.longest_cell = 700;
  both.title = "T";
  EXPECT_EQ(epub_finding_message(both),
            "Table 7 (in \u201CT\u201D) has 120 rows and 3 columns, its longest cell 700 characters. Amazon recommends "
            "tables of fewer than 100 rows and 10 columns, and no whole paragraphs in the cells. Consider splitting the "
            "table in the manuscript.");
}

TEST(EpubPreflight, UnusualSpaces) {
  // Each cell holds nothing but one special space: a thin space in the first, a zero-width space
  // in the second.
  model::Table cells = grid_table(1, 2);
  cells.rows[0][0].content = {text("\u2009")};
  cells.rows[0][1].content = {text("\u200B")};
  model::Book book = testing::book_of(
      {section(SectionKind::Chapter, "One", {paragraph("plain\u00A0text")}), section(SectionKind::Chapter, "Two", {cells}),
       section(SectionKind::Chapter, "Chapter Three", {paragraph("a\u2009b\u2009c\u2009")}),
       section(SectionKind::Chapter, "Four", {}), section(SectionKind::Chapter, "Five\u3000", {paragraph("\u202F")})});
  const auto findings = body_findings(book);
  // The whole book gives one finding with a total, not one for each section. The no-break space in
  // "One" is not counted, so the place named is the first section that has an unusual space, index
  // 1.
  ASSERT_EQ(codes(findings), std::vector<std::string>{"EPUB_ODD_SPACES"});
  EXPECT_EQ(findings[0].count, 6u);
  EXPECT_EQ(findings[0].section, std::optional<std::size_t>(1));
  EXPECT_EQ(epub_finding_message(findings[0]),
            "The text has 6 unusual space characters (the first in \u201CTwo\u201D) (such as thin or figure spaces) that "
            "Kindle does not show correctly. Replace them with ordinary spaces.");
  // The table with both cells is enough for a finding on its own; a table whose single cell holds
  // just a thin space, below, gives none.
  EXPECT_EQ(body_findings(testing::book_of({section(SectionKind::Chapter, "One", {cells}) })).size(), 1u);
  model::Table thin = grid_table(1, 1);
  thin.rows[0][0].content = {text("\u2009")};
  EXPECT_TRUE(body_findings(testing::book_of({section(SectionKind::Chapter, "One", {thin})})).empty());
}

TEST(EpubPreflight, Pictures) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  std::vector<model::Asset> pictures{testing::asset("w.webp", testing::webp_lossless(10, 10)),
                                     testing::asset("g.gif", testing::gif(4, 4))};
  auto image = [](std::string asset, std::string alt = "") {
    return Block::Image{std::move(asset), std::move(alt), std::nullopt, std::nullopt, {}, {}, {}};
  };
  std::vector<Block> first, second;
  // Each round adds a new SVG and shows s0 once more: 52 picture blocks but 26 different pictures.
  // The message says 26, so a repeated picture counts once.
  for (int i = 0; i < 26; ++i) {
    pictures.push_back(testing::asset("s" + std::to_string(i), svg));
    first.push_back(image("s" + std::to_string(i)));
    first.push_back(image("s0"));
  }
  // Spaces around a description are not counted: this one is reported with 141 characters, and the
  // next, 140 and two trailing spaces, is within the limit.
  first.push_back(image("w.webp", "  " + std::string(141, 'd') + " "));
  second.push_back(image("w.webp", std::string(140, 'd') + "  "));
  second.push_back(image("w.webp", std::string(141, 'e')));
  model::Book book = testing::book_of({section(SectionKind::Chapter, "One", first), section(SectionKind::Chapter, "Two", second)});
  book.sections[0].epigraph = model::Epigraph{{Inline::Footnote{{image("g.gif")}}}, std::nullopt};
  const auto findings = body_findings(book, pictures);
  // For one picture the description is checked before the format. The format finding comes once,
  // at the first of three uses of `w.webp`, while descriptions are checked at each use because
  // they belong to the block. The SVG count covers the whole book and comes last. The GIF in the
  // epigraph's note adds nothing.
  ASSERT_EQ(codes(findings), (std::vector<std::string>{"EPUB_ALT_TOO_LONG", "EPUB_IMAGE_FORMAT", "EPUB_ALT_TOO_LONG",
                                                       "EPUB_SVG_MANY"}));
  EXPECT_EQ(epub_finding_message(findings[0]),
            "The description of the picture `w.webp` (in \u201COne\u201D) has 141 characters. Kindle asks for no more than 140.");
  EXPECT_EQ(epub_finding_message(findings[1]),
            "The picture `w.webp` (in \u201COne\u201D) is in WebP format. Kindle takes JPEG and PNG; convert it.");
  EXPECT_EQ(findings[2].section, std::optional<std::size_t>(1));
  EXPECT_EQ(epub_finding_message(findings[3]),
            "The book has 26 SVG pictures. Kindle takes at most 25; convert the others to PNG or JPEG.");
  // Takes away the last SVG, s25, to leave exactly 25, which is allowed.
  pictures.pop_back();
  // Removes the blocks for s25 and the s0 after it. The range ends one before the end, so the
  // `w.webp` block stays, and the last finding is now a description.
  book.sections[0].blocks.erase(book.sections[0].blocks.end() - 3, book.sections[0].blocks.end() - 1);
  EXPECT_EQ(codes(body_findings(book, pictures)).back(), "EPUB_ALT_TOO_LONG");
}

TEST(EpubPreflight, SvgPicturesTheEbookLeavesOut) {
  const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
  // The script and the event attribute give no finding: findings are for pictures that the e-book
  // leaves out.
  const std::string hostile = "<svg " + ns + " onload=\"alert(1)\"><script>alert(2)</script></svg>";
  // Entity b is made of entity a twice, so the text would need nested expansion.
  const std::string laughs = "<!DOCTYPE svg [<!ENTITY a \"ha\"><!ENTITY b \"&a;&a;\">]><svg " + ns + ">&b;</svg>";
  // The third picture is named as an SVG, but its root element is html with the svg inside.
  std::vector<model::Asset> pictures{testing::asset("made-safe.svg", hostile), testing::asset("laughs.svg", laughs),
                                     testing::asset("page.svg", "<html><svg " + ns + "/></html>")};
  auto image = [](std::string asset) { return Block::Image{std::move(asset), "", std::nullopt, std::nullopt, {}, {}, {}}; };
  std::vector<Block> blocks{image("made-safe.svg"), image("laughs.svg"), image("page.svg"), image("laughs.svg")};
  model::Book book = testing::book_of({section(SectionKind::Chapter, "One", blocks)});
  const auto findings = body_findings(book, pictures);
  // `laughs.svg` is shown twice but reported once, so there are two findings, in the order of
  // first use.
  ASSERT_EQ(codes(findings), (std::vector<std::string>{"EPUB_SVG_UNSAFE", "EPUB_SVG_UNSAFE"}));
  EXPECT_EQ(findings[0].asset, "laughs.svg");
  EXPECT_EQ(findings[0].section, std::optional<std::size_t>(0));
  EXPECT_EQ(epub_finding_message(findings[0]),
            "The SVG picture `laughs.svg` (in \u201COne\u201D) cannot go into the e-book safely (it uses entities that "
            "cannot be written out), so the e-book leaves it out. Save it again as plain SVG, or as PNG or JPEG.");
  EXPECT_EQ(findings[1].reason, "it is not one svg element");
  const auto fields = epub_finding_fields(findings[1]);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[1].first, "reason");

  // An SVG cover that cannot be made safe leaves the e-book without a cover.
  book.metadata.cover = "laughs.svg";
  // The cover check works on the cover's id alone, whether or not a section shows the same
  // picture.
  const auto cover = check_cover(book, pictures);
  // Both findings apply: SVG is not a recommended cover format, and this one cannot be written out
  // either.
  EXPECT_EQ(codes(cover), (std::vector<std::string>{"EPUB_COVER_FORMAT", "EPUB_SVG_UNSAFE"}));
  // A cover belongs to no section, so the section is empty and the message below names no place,
  // unlike the one for the same picture in "One".
  EXPECT_EQ(epub_finding_section(cover[1]), std::nullopt);
  EXPECT_EQ(epub_finding_message(cover[1]),
            "The SVG picture `laughs.svg` cannot go into the e-book safely (it uses entities that cannot be written out), "
            "so the e-book leaves it out. Save it again as plain SVG, or as PNG or JPEG.");
}

}  // namespace
}  // namespace marrowleaf::epub
