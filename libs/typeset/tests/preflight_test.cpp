// Tests of the print preflight on hand-placed layouts: inside margin, content in the margins,
// page counts, fonts (byte cases of the scan and a real PDF), picture resolution, bleed, and the
// text, structure and design checks, with the sort by severity.
#include "typeset/preflight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "support/book_builder.h"
#include "support/typst_fixture.h"
#include "typeset/engine_base.h"
#include "typeset/layout.h"
#include "typeset/pdf.h"

namespace marrowleaf::typeset {
namespace {

using namespace testing;
using model::Placement;
using model::Retailer;
using model::SectionKind;

// Stands for a book without tables in the runs made through Preflight. The test that needs a table
// span builds its PreflightLayout itself.
const std::vector<TableSpan> kNoTableSpans;

// A 6 × 9 in trim with the theme's margins.
PageSetup trim_setup(double inside = 20) {
  PageSetup s;
  s.width_mm = 152.4f;
  s.height_mm = 228.6f;
  // The one margin that varies between tests. Its default of 20 mm lies above each minimum in the
  // inside-margin table (12.7, 15 and 15.875), so the other tests do not trip over that rule.
  s.margin_inside = inside;
  s.margin_outside = 15;
  s.margin_top = 19;
  s.margin_bottom = 21;
  return s;
}

// With zero page margins, the dx and dy of a #place count from the trim edges, so a test can read
// its distances straight from the markup.
std::string trim_page() { return "#set page(width: 152.4mm, height: 228.6mm, margin: 0pt)\n"; }

// n empty pages of the trim (compiled once per count).
const Document& blank_pages(int n) {
  // Preflight keeps a reference to the document returned here. A std::map leaves its elements in
  // place when others are added, so an earlier reference stays valid while later calls add more
  // page counts.
  static std::map<int, Document> cache;
  auto it = cache.find(n);
  if (it == cache.end()) {
    std::string main = trim_page();
    // One page is there without a break, so n pages take n - 1 breaks; the loop starts at 1 for
    // that reason.
    for (int i = 1; i < n; ++i) main += "#pagebreak()\n";
    it = cache.emplace(n, compile_fixture(main)).first;
  }
  return it->second;
}

// Labels are the page numbers from 1, so the page with index 2 is labelled "3" in the locations
// expected below.
std::vector<std::string> labels_for(const Document& doc) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < doc.page_count(); ++i) out.push_back(std::to_string(i + 1));
  return out;
}

// One titled chapter with a line of text. On its own it adds nothing to the text, structure and
// design checks, so a test changes one thing and can put a new finding down to that.
model::Book plain_book() {
  model::Book book;
  book.metadata.title = "T";
  book.metadata.authors = {"A"};
  book.metadata.lang = "en";
  book.sections.push_back(section(SectionKind::Chapter, {paragraph("Text.")}, std::string("One")));
  return book;
}

// Holds one set of inputs for a preflight. Tests brace-initialise the first three members, so
// their order matters, and then change the others by name. The document is held by reference and
// must outlive the struct; findings() runs the whole preflight anew, so a member changed between
// two calls takes effect in the second.
struct Preflight {
  const Document& doc;
  model::PrintTarget target;
  std::optional<PageSetup> setup;
  model::Book book = plain_book();
  std::vector<model::Asset> pictures;
  // Left empty, this gives a font finding as soon as the pages hold text, because no font can be
  // found in it. Tests with text on their pages therefore pick out the codes they are about.
  std::string pdf;
  std::uint64_t contents = 0;
  std::vector<Finding> findings() const {
    // The labels are made from the document at each call and need to last until preflight_print
    // returns.
    const auto labels = labels_for(doc);
    return preflight_print(book, pictures, PreflightLayout{doc, labels, kNoTableSpans, contents, setup, target}, pdf);
  }
};

// Picks whole findings, with severity, location and message, and keeps their order and any
// repeats.
std::vector<Finding> of_code(const std::vector<Finding>& all, std::string_view code) {
  std::vector<Finding> out;
  for (const Finding& f : all) {
    if (finding_code(f.kind) == code) out.push_back(f);
  }
  return out;
}

// Picks the payloads of one kind without severity or place, for tests that compare values only. K
// has to be one of the alternatives of the finding's variant.
template <typename K>
std::vector<K> kinds(const std::vector<Finding>& all) {
  std::vector<K> out;
  for (const Finding& f : all) {
    if (const auto* k = std::get_if<K>(&f.kind)) out.push_back(*k);
  }
  return out;
}

TEST(PreflightInsideMargin, RetailerAndProductRules) {
  struct Case {
    Retailer retailer;
    int pages;
    double inside;
    std::optional<finding::MarginInside> expected;
    // Read only for rows that expect a finding; in the others its value has no effect.
    Severity severity;
  };
  // The tolerance lies between 0.004 and 0.006 mm: 15.871 passes for 15.875 and 12.696 for 12.7,
  // while 12.694 fails. For BoD the 15.875 is not the printer's own rule, so the finding names no
  // retailer and is a warning instead of an error.
  const std::vector<Case> cases = {
      {Retailer::Kdp, 320, 15.80, finding::MarginInside{Retailer::Kdp, 320, 15.8, 15.875}, Severity::Error},
      {Retailer::Kdp, 320, 15.871, std::nullopt, Severity::Error},
      {Retailer::Bod, 320, 12, finding::MarginInside{std::nullopt, 320, 12, 15.875}, Severity::Warning},
      // 12.7 as a 32-bit float (12.6999998), less the tolerance.
      {Retailer::IngramSpark, 100, 12.696, std::nullopt, Severity::Error},
      {Retailer::IngramSpark, 100, 12.694, finding::MarginInside{Retailer::IngramSpark, 100, 12.694, 12.7}, Severity::Error},
      {Retailer::Generic, 100, 14.99, finding::MarginInside{Retailer::Generic, 100, 14.99, 15}, Severity::Error},
  };
  for (const Case& c : cases) {
    Preflight run{blank_pages(c.pages), {c.retailer, false}, trim_setup(c.inside)};
    const auto found = of_code(run.findings(), "MARGIN_INSIDE");
    if (!c.expected) {
      EXPECT_TRUE(found.empty()) << c.pages << " " << c.inside;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.pages << " " << c.inside;
    EXPECT_EQ(found[0].kind, FindingKind(*c.expected));
    EXPECT_EQ(found[0].severity, c.severity);
  }
  // With no printer chosen, the general rule applies just as it does for BoD, with the same
  // values.
  Preflight none{blank_pages(320), {}, trim_setup(12)};
  EXPECT_EQ(kinds<finding::MarginInside>(none.findings()),
            (std::vector<finding::MarginInside>{{std::nullopt, 320, 12, 15.875}}));
  // Without a page setup the inside margin is unknown and the check is left out, even with a
  // printer that has a limit.
  Preflight no_geometry{blank_pages(320), {Retailer::Kdp, false}, std::nullopt};
  EXPECT_TRUE(of_code(no_geometry.findings(), "MARGIN_INSIDE").empty());
}

TEST(PreflightContentInMargin, FolioTooNearTheBottomOnTwoPages) {
  // Page numbers 6.0 mm from the bottom edge on pages 3 and 9 (indexes 2 and 8).
  std::string main = trim_page();
  // Eight pages carry a box 30 mm from the top and left edges, far from the limits. On the other
  // two the box ends at 218.6 + 4 = 222.6 mm, which leaves 6.0 of the 228.6 mm.
  for (int i = 0; i < 10; ++i) {
    if (i > 0) main += "#pagebreak()\n";
    if (i == 2 || i == 8) {
      main += "#place(dx: 70mm, dy: 218.6mm, rect(width: 4mm, height: 4mm, fill: black, stroke: none))\n";
    } else {
      main += "#place(dx: 30mm, dy: 30mm, rect(width: 4mm, height: 4mm, fill: black, stroke: none))\n";
    }
  }
  const Document doc = compile_fixture(main);
  Preflight run{doc, {Retailer::Kdp, false}, trim_setup()};
  const auto found = of_code(run.findings(), "CONTENT_IN_MARGIN");
  // Two pages break the rule at the same edge, and they are told together: one finding for the
  // edge, with the number of pages in it.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, FindingKind(finding::ContentInMargin{Retailer::Kdp, PageEdge::Bottom, 6.0, 6.35, 2}));
  // The place is the first page concerned, as index and label.
  EXPECT_EQ(found[0].location, FindingLocation(location::Page{2, "3"}));
  // With bleed KDP asks for 9.525 mm, counted from the trim: now the top edge's 30 mm is fine,
  // the bottom still not.
  Preflight bleed{doc, {Retailer::Kdp, true}, trim_setup()};
  EXPECT_EQ(kinds<finding::ContentInMargin>(bleed.findings()),
            (std::vector<finding::ContentInMargin>{{Retailer::Kdp, PageEdge::Bottom, 6.0, 9.525, 2}}));
  // With no printer the bottom is held to the trim edge alone. The boxes lie within the 21 mm
  // bottom margin, where page numbers belong, and that gives no finding.
  Preflight untargeted{doc, {}, trim_setup()};
  EXPECT_TRUE(of_code(untargeted.findings(), "CONTENT_IN_MARGIN").empty());
}

TEST(PreflightContentInMargin, EdgesInOrderAndBleedPicturePagesExempt) {
  // Ten by ten pixels of one byte each, as the format in the next string says.
  const std::string pixels(100, '\x40');
  const std::string picture = "image(read(\"/assets/full.raw\", encoding: none), format: (encoding: \"luma8\", "
                              "width: 10, height: 10), width: 152.4mm, height: 228.6mm)";
  // The box on page 0 leaves 1 mm at the top and inside, 228.6 - 227 = 1.6 at the bottom and 152.4
  // - 151 = 1.4 outside. The picture on page 1 reaches the trim on its four sides and is excused
  // by the "bleed" in the record before it.
  const Document doc = compile_fixture(
      trim_page() + "#place(dx: 1mm, dy: 1mm, rect(width: 150mm, height: 226mm, fill: black, stroke: none))\n" +
          "#pagebreak()\n#metadata((at: (0, 0), placement: \"bleed\")) <vellar-image>\n#place(" + picture + ")\n",
      {{"full.raw", pixels}});
  Preflight run{doc, {Retailer::Bod, false}, trim_setup()};
  std::string edges;
  for (const auto& k : kinds<finding::ContentInMargin>(run.findings())) {
    // Printed as the edge's number, the distance and the page count. As fmt writes a double with
    // the digits needed to read it back, the expected "1.6" also requires that the finding holds a
    // rounded distance.
    edges += fmt::format("{} {} {};", static_cast<int>(k.edge), k.distance_mm, k.pages);
  }
  // Top, bottom, inside, outside of page 0 only; the full-bleed page is not looked at.
  EXPECT_EQ(edges, "0 1 1;1 1.6 1;2 1 1;3 1.4 1;");
}

TEST(PreflightContentInMargin, PastTheTextBlockOrTheTrimWhateverTheTarget) {
  // One page (index 0: inside is left) with a line or a box from 25 mm to `right` mm across the
  // trim; the setup's text block ends 15 mm from the outside edge.
  struct Case {
    const char* name;
    std::string matter;
    std::optional<Retailer> retailer;
    std::optional<PageSetup> setup;
    std::optional<finding::ContentInMargin> expected;
    Severity severity = Severity::Warning;
  };
  // Takes the right and bottom edges as positions on the page, not as sizes, so the distance left
  // is 152.4 - right or 228.6 - bottom. A right edge at 145 leaves 7.4 mm, one at 170 leaves
  // -17.6.
  const auto box = [](double right, double bottom = 100) {
    return fmt::format("#place(dx: 25mm, dy: 50mm, rect(width: {}mm, height: {}mm, fill: black, stroke: none))\n",
                       right - 25, bottom - 50);
  };
  // Hanging matter may stand 2 mm past the block, which lowers the limit from 15 to 13 mm. The
  // case using it leaves 152.4 - 138.4 = 14 mm, too little without the hang.
  PageSetup hung = trim_setup();
  hung.hang_outside = 2;
  // The two literals join without a space into one long word, so the line has no space to break at
  // and runs past the text block.
  const std::string overfull =
      "#place(dx: 25mm, dy: 50mm, text(size: 11pt, font: \"Libertinus Serif\")[Rechtsschutzversicherungsgesellschaften"
      "Grundstücksverkehrsgenehmigung])\n";
  // Past the trim is an error, with or without a setup; between text block and trim it is a
  // warning and needs a setup to know the block. The bottom has no text block limit, hence its
  // needed distance of 0. For KDP, 7.4 mm keeps the printer's limit, so that finding names no
  // retailer; at -17.6 mm both limits are broken and the printer's alone is told.
  const Case cases[] = {
      {"within the block", box(137), std::nullopt, trim_setup(), std::nullopt},
      {"into the margin", box(145), std::nullopt, trim_setup(), finding::ContentInMargin{std::nullopt, PageEdge::Outside, 7.4, 15, 1}},
      {"within the hang", box(138.4), std::nullopt, hung, std::nullopt},
      {"past the trim", box(170), std::nullopt, trim_setup(),
       finding::ContentInMargin{std::nullopt, PageEdge::Outside, -17.6, 15, 1}, Severity::Error},
      {"past the bottom trim", box(120, 230), std::nullopt, trim_setup(),
       finding::ContentInMargin{std::nullopt, PageEdge::Bottom, -1.4, 0, 1}, Severity::Error},
      {"past the trim without a setup", box(170), std::nullopt, std::nullopt,
       finding::ContentInMargin{std::nullopt, PageEdge::Outside, -17.6, 0, 1}, Severity::Error},
      {"into the margin without a setup", box(145), std::nullopt, std::nullopt, std::nullopt},
      // KDP's 6.35 mm are kept, the text block is not.
      {"into the margin for KDP", box(145), Retailer::Kdp, trim_setup(),
       finding::ContentInMargin{std::nullopt, PageEdge::Outside, 7.4, 15, 1}},
      {"past the trim for KDP", box(170), Retailer::Kdp, trim_setup(),
       finding::ContentInMargin{Retailer::Kdp, PageEdge::Outside, -17.6, 6.35, 1}, Severity::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Document doc = compile_fixture(trim_page() + c.matter);
    Preflight run{doc, {c.retailer, false}, c.setup};
    const auto found = of_code(run.findings(), "CONTENT_IN_MARGIN");
    if (!c.expected) {
      // A streamed message is evaluated when the check fails, and then `found` has a first element
      // to show.
      EXPECT_TRUE(found.empty()) << found[0].message;
      continue;
    }
    // One finding and no more, also where one box breaks the printer's limit and the text block's
    // at once.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, FindingKind(*c.expected));
    EXPECT_EQ(found[0].severity, c.severity);
    EXPECT_EQ(found[0].location, FindingLocation(location::Page{0, "1"}));
  }
  // A word set past the text block on a book with no printer chosen.
  const Document doc = compile_fixture(trim_page() + overfull);
  Preflight run{doc, {}, trim_setup()};
  const auto found = of_code(run.findings(), "CONTENT_IN_MARGIN");
  ASSERT_EQ(found.size(), 1u);
  // The exact distance depends on the font's widths, so the members are checked one by one, and
  // the distance only against the 15 mm limit.
  const auto& k = std::get<finding::ContentInMargin>(found[0].kind);
  EXPECT_EQ(k.retailer, std::nullopt);
  EXPECT_EQ(k.edge, PageEdge::Outside);
  EXPECT_LT(k.distance_mm, 15);
  // The character sought is the typographic minus, U+2212, not a hyphen: the message may not give
  // a distance with that sign.
  EXPECT_EQ(found[0].message.find("−"), std::string::npos);
}

TEST(PreflightPageCount, LimitsAndOddCounts) {
  struct Case {
    std::optional<Retailer> retailer;
    int pages;
    const char* codes;
  };
  // Rows sit at the limits: 17 and 18 pages for IngramSpark, 23 for KDP and 24 for BoD at the low
  // end, 828 and 829 for KDP at the high one. Generic and no printer show no lower limit at 3
  // pages, and without a printer 2000 pages pass too.
  for (Case c : {Case{Retailer::IngramSpark, 17, "TOO_FEW_PAGES ODD_PAGE_COUNT"}, Case{Retailer::IngramSpark, 18, ""},
                 Case{Retailer::Kdp, 23, "TOO_FEW_PAGES ODD_PAGE_COUNT"}, Case{Retailer::Bod, 24, ""},
                 Case{Retailer::Kdp, 828, ""}, Case{Retailer::Kdp, 829, "TOO_MANY_PAGES ODD_PAGE_COUNT"},
                 Case{Retailer::Bod, 902, "TOO_MANY_PAGES"}, Case{Retailer::Generic, 3, "ODD_PAGE_COUNT"},
                 Case{std::nullopt, 3, "ODD_PAGE_COUNT"}, Case{std::nullopt, 2000, ""}}) {
    // No setup is given, so the margin checks that depend on one stay out of the run.
    Preflight run{blank_pages(c.pages), {c.retailer, false}, std::nullopt};
    std::string codes;
    for (const Finding& f : run.findings()) {
      const auto code = finding_code(f.kind);
      if (code == "TOO_FEW_PAGES" || code == "TOO_MANY_PAGES" || code == "ODD_PAGE_COUNT") {
        codes += (codes.empty() ? "" : " ") + std::string(code);
        // An odd count is a warning when a printer is chosen and mere information when none is.
        if (code == "ODD_PAGE_COUNT") EXPECT_EQ(f.severity, c.retailer ? Severity::Warning : Severity::Info);
      }
    }
    EXPECT_EQ(codes, c.codes) << c.pages;
  }
}

TEST(PreflightSort, ErrorsFirstInCheckOrder) {
  // One page with a box 1 mm from the inside edge breaks three rules at once: the distance to the
  // edge, the least number of pages and the even count.
  const Document doc = compile_fixture(trim_page() + "#place(dx: 1mm, dy: 50mm, rect(width: 5mm, height: 5mm, fill: black))\n");
  Preflight run{doc, {Retailer::Kdp, false}, trim_setup()};
  std::string codes;
  for (const Finding& f : run.findings()) codes += std::string(finding_code(f.kind)) + " ";
  // The odd count comes last because it is a warning here. The whole list is compared, so a
  // further finding would fail the test too.
  EXPECT_EQ(codes, "CONTENT_IN_MARGIN TOO_FEW_PAGES ODD_PAGE_COUNT ");
}

// Writes an indirect object of generation 0 as it stands in a PDF. The cases string such objects
// together without header, cross-reference table or trailer, so the scan has to find them by their
// bytes.
std::string pdf_object(int n, const std::string& body) { return fmt::format("{} 0 obj\n{}\nendobj\n", n, body); }

TEST(ScanPdfFonts, ByteCases) {
  using Names = std::vector<std::optional<std::string>>;
  // The FontFile2 entry points to the font program, and its presence is what makes this font count
  // as embedded. The object it refers to is not in the test bytes.
  const std::string embedded = pdf_object(1, "<</Type/FontDescriptor/FontName/ABCDEF+Serif/FontFile2 5 0 R>>");
  const std::string bare = pdf_object(2, "<</Type/FontDescriptor/FontName/ABCDEF+Literata/Flags 4>>");
  struct Case {
    const char* name;
    std::string pdf;
    bool has_text;
    Names expected;
  };
  // A subset prefix is exactly six capitals and a plus sign; with a small letter or a seventh
  // capital it stays part of the name. Repeats are dropped next to each other only, so "Literata"
  // comes back after "Other". Text inside a stream is skipped, even if it looks like an object.
  const std::vector<Case> cases = {
      {"embedded", embedded, true, {}},
      {"prefix goes", bare, true, {"Literata"}},
      {"prefix of other letters stays", pdf_object(1, "<</Type/FontDescriptor/FontName/ABCDe+X>>") +
                                            pdf_object(2, "<</Type/FontDescriptor/FontName/ABCDEFG+Y>>"),
       true, {"ABCDe+X", "ABCDEFG+Y"}},
      {"neighbours merged", bare + bare + pdf_object(3, "<</Type/FontDescriptor/FontName/Other>>") + bare, true,
       {"Literata", "Other", "Literata"}},
      {"white space between tokens", pdf_object(1, "<< /Type /FontDescriptor\n /FontName\n/ABCDEF+Serif /Flags 4 >>"),
       true, {"Serif"}},
      {"font file key spelled out", pdf_object(1, "<< /Type /FontDescriptor /FontName /Serif /FontFile3 9 0 R >>"), true, {}},
      {"a stream holding ' obj'",
       pdf_object(1, "<</Length 60>>\nstream\n 9 0 obj <</Type/FontDescriptor/FontName/Fake>> \nendstream") + embedded,
       true, {}},
      {"Type0 and Type3 are not checked",
       pdf_object(1, "<</Type/Font/Subtype/Type0/BaseFont/Big>>") + pdf_object(2, "<</Type /Font /Subtype /Type3>>"), true, {}},
      {"TrueType without descriptor", pdf_object(1, "<</Type/Font/Subtype/TrueType/BaseFont/Arial>>"), true, {"Arial"}},
      {"font left to its descriptor", pdf_object(1, "<</Type/Font/Subtype/TrueType/BaseFont/Arial/FontDescriptor 2 0 R>>") + embedded,
       true, {}},
      {"nameless descriptor", pdf_object(1, "<</Type/FontDescriptor/Flags 4>>"), true, {std::nullopt}},
      {"a longer type is no font", pdf_object(1, "<</Type/Fonts/BaseFont/X>>"), true, {std::nullopt}},
      {"no font and text", pdf_object(1, "<</Type/Page>>"), true, {std::nullopt}},
      {"no font and no text", pdf_object(1, "<</Type/Page>>"), false, {}},
      {"no objects", "%PDF", true, {std::nullopt}},
      {"ill-formed UTF-8", pdf_object(1, "<</Type/FontDescriptor/FontName/Bad\xff\xfeName>>"), true, {"Bad\uFFFD\uFFFDName"}},
      {"unterminated object", "1 0 obj <</Type/Font/Subtype/TrueType/BaseFont/Cut", true, {"Cut"}},
  };
  // An empty list means that nothing is wrong, an entry without a name that a font is missing but
  // cannot be named. Type0 and Type3 fonts are not reported but do count as fonts; a PDF with text
  // and no font at all gives the nameless entry, and one without text gives nothing. Each
  // ill-formed byte in a name becomes one U+FFFD.
  for (const Case& c : cases) EXPECT_EQ(scan_pdf_fonts(c.pdf, c.has_text), c.expected) << c.name;
}

TEST(ScanPdfFonts, AWrittenPdfWithTextHasNoFinding) {
  const Document doc = compile_fixture(
      "#set page(width: 200pt, height: 200pt)\nSome text. #text(font: \"DejaVu Sans Mono\")[mono] _italic_\n");
  auto pdf = write_pdf(doc, Sources{"classic", "", "", {}});
  ASSERT_TRUE(pdf.ok());
  // Ties the scan to what write_pdf really produces, with a serif, a monospaced and an italic
  // face; the hand-written objects above could drift from that.
  EXPECT_TRUE(scan_pdf_fonts(*pdf, true).empty());
  Preflight run{doc, {}, std::nullopt};
  run.pdf = *pdf;
  EXPECT_TRUE(of_code(run.findings(), "FONT_NOT_EMBEDDED").empty());
  run.pdf = "";  // no objects at all, but the pages hold text
  EXPECT_EQ(kinds<finding::FontNotEmbedded>(run.findings()),
            (std::vector<finding::FontNotEmbedded>{{std::nullopt}}));
}

// The braces of `width` take a Typst length such as "100mm". The height follows from the pixels,
// so a strip of 1000 × 10 stays about 1 mm high and the width alone sets the density.
std::string raw_image(const std::string& name, int w, int h, const std::string& width) {
  return fmt::format("image(read(\"/assets/{}\", encoding: none), format: (encoding: \"luma8\", width: {}, height: {}), "
                     "width: {})",
                     name, w, h, width);
}

// One picture is placed twice below 300 dpi, on page index 4 at 280 and on index 9 at 250. The
// single finding takes its density from the worst placement and its place from the first page.
TEST(PreflightResolution, LowestPlacementFirstPage) {
  const std::string pixels(1000 * 10, '\x80');
  std::string main = trim_page();
  for (int i = 0; i < 10; ++i) {
    if (i > 0) main += "#pagebreak()\n";
    // A width of pixels × 25.4 / dpi gives the density wanted: 1000 × 25.4 / 280 is about 90.7 mm,
    // and for 250 it is 101.6 mm.
    if (i == 4) main += "#place(" + raw_image("p.raw", 1000, 10, fmt::format("{}mm", 1000 * 25.4 / 280)) + ")\n";
    if (i == 9) main += "#place(" + raw_image("p.raw", 1000, 10, fmt::format("{}mm", 1000 * 25.4 / 250)) + ")\n";
  }
  const Document doc = compile_fixture(main, {{"p.raw", pixels}});
  Preflight run{doc, {}, std::nullopt};
  // The pages carry no records, so the placed picture can be tied to an asset of the project by
  // its bytes.
  run.pictures = {{"p.raw", "application/octet-stream", pixels, {}, {}, {}}};
  const auto found = of_code(run.findings(), "IMAGE_RESOLUTION");
  ASSERT_EQ(found.size(), 1u);
  const auto& k = std::get<finding::ImageResolution>(found[0].kind);
  EXPECT_EQ(k.asset, "p.raw");
  EXPECT_EQ(k.dpi, 250u);
  EXPECT_EQ(k.min_dpi, 300u);
  EXPECT_DOUBLE_EQ(k.width_mm, 101.6);
  EXPECT_EQ(k.needed_px, 1200u);  // from the stored width: 101.6 mm, not a hair over
  EXPECT_EQ(found[0].location, FindingLocation(location::Page{4, "5"}));
  // The added byte changes the data, so neither the name nor the content leads from the placement
  // to this asset, and a picture without an asset is not told.
  run.pictures = {{"other.raw", "application/octet-stream", pixels + "x", {}, {}, {}}};
  EXPECT_TRUE(of_code(run.findings(), "IMAGE_RESOLUTION").empty());  // no picture of the project matches
}

TEST(PreflightResolution, TheNotesBlockNamesThePicture) {
  const std::string pixels(1000 * 10, '\x80');
  // The first placement has a record that points to section 0, block 1; the second has none. Both
  // show the bytes of "p.raw", at 100 mm and at 50 mm.
  const Document doc = compile_fixture(trim_page() + "#metadata((at: (0, 1))) <vellar-image>\n#place(" +
                                           raw_image("p.raw", 1000, 10, "100mm") + ")\n#place(dy: 50mm, " +
                                           raw_image("p.raw", 1000, 10, "50mm") + ")\n",
                                       {{"p.raw", pixels}});
  Preflight run{doc, {}, std::nullopt};
  // The plain book has one paragraph, so the picture added here becomes block 1, the one the
  // record names.
  run.book.sections[0].blocks.push_back(picture("named.png"));
  run.pictures = {{"named.png", "image/png", "other bytes", {}, {}, {}},
                  {"p.raw", "application/octet-stream", pixels, {}, {}, {}}};
  const auto found = kinds<finding::ImageResolution>(run.findings());
  ASSERT_EQ(found.size(), 1u);
  // The block's name wins over the asset whose bytes match: "p.raw" holds the very data placed,
  // yet the finding speaks of "named.png", which is what the writer sees in the text.
  EXPECT_EQ(found[0].asset, "named.png");
  EXPECT_EQ(found[0].dpi, 254u);
  EXPECT_EQ(found[0].needed_px, 1182u);  // the second placement prints at 508 dpi
}

TEST(PreflightBleed, PicturesAndTheEdgeStrip) {
  // 24 pages are even and enough for KDP, so the page count adds no finding.
  const Document& doc = blank_pages(24);
  Preflight run{doc, {Retailer::Kdp, false}, std::nullopt};
  // Both pictures bleed and one has a caption, which gives one finding for the two pictures
  // together and one for the caption that a bleed picture does not print.
  run.book.sections[0].blocks = {picture("a.png", Placement::Bleed),
                                 picture("b.png", Placement::Bleed, "alt", std::vector<model::Inline>{text("Sea")})};
  // The assets exist by name, but "x" is no image, so the loop below keeps just the two codes in
  // question.
  run.pictures = {{"a.png", "image/png", "x", {}, {}, {}}, {"b.png", "image/png", "x", {}, {}, {}}};
  std::vector<std::string> codes;
  for (const Finding& f : run.findings()) {
    const std::string code(finding_code(f.kind));
    if (code == "BLEED_REQUIRED" || code == "CAPTION_NOT_PRINTED") codes.push_back(code);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"BLEED_REQUIRED", "CAPTION_NOT_PRINTED"}));
  const auto all = run.findings();
  EXPECT_EQ(kinds<finding::BleedRequired>(all), (std::vector<finding::BleedRequired>{{2}}));
  // The finding counts both pictures and is placed at the first of them.
  EXPECT_EQ(of_code(all, "BLEED_REQUIRED")[0].location, FindingLocation(location::Block{0, 0}));
  EXPECT_EQ(all.back().kind, FindingKind(finding::CaptionNotPrinted{"b.png"}));
  // Turning bleed on in the target answers the first finding. The caption stays unprinted either
  // way, so its finding remains.
  run.target.bleed = true;
  EXPECT_TRUE(of_code(run.findings(), "BLEED_REQUIRED").empty());
  EXPECT_EQ(of_code(run.findings(), "CAPTION_NOT_PRINTED").size(), 1u);

  // The edge strip of the design needs bleed without a picture in the text, and the count of 0
  // tells this case from the one above.
  Preflight strip{doc, {Retailer::Kdp, false}, std::nullopt};
  strip.book.style.params.emplace("edge-strip", true);
  EXPECT_EQ(kinds<finding::BleedRequired>(strip.findings()), (std::vector<finding::BleedRequired>{{0}}));
  strip.target.bleed = true;
  EXPECT_TRUE(of_code(strip.findings(), "BLEED_REQUIRED").empty());
}

TEST(PreflightPictures, TextAndDesignPictures) {
  Preflight run{blank_pages(2), {}, std::nullopt};
  // The missing picture sits inside a quotation, so the check has to go into nested blocks.
  run.book.sections[0].blocks = {quote({picture("gone.png")}), picture("bad.png")};
  // The same damaged asset is used by the design too, in a list of name and asset pairs under one
  // parameter.
  run.book.style.params.emplace("opener-images",
                                model::json::Array{model::json::Object{{"name", "a"}, {"asset", "bad.png"}}});
  run.pictures = {{"bad.png", "image/png", "\x89PNG\r\n\x1a\nbroken", {}, {}, {}}};
  const auto all = run.findings();
  EXPECT_EQ(of_code(all, "MISSING_IMAGE").at(0).kind, FindingKind(finding::MissingImage{"gone.png"}));
  const auto damaged = of_code(all, "DAMAGED_IMAGE");
  // A finding for each use of the asset. In the text, damage is an error; in the design it is a
  // warning that also names the parameter.
  ASSERT_EQ(damaged.size(), 2u);
  EXPECT_EQ(damaged[0].kind, FindingKind(finding::DamagedImage{"bad.png"}));
  EXPECT_EQ(damaged[0].severity, Severity::Error);
  EXPECT_EQ(damaged[1].kind, FindingKind(finding::DamagedDesignImage{"bad.png", "opener-images"}));
  EXPECT_EQ(damaged[1].severity, Severity::Warning);
}

TEST(PreflightPictures, ADesignPictureShownBySectionValues) {
  // The scene-break picture shows only with the picture scene break, chosen here by one section.
  Preflight run{blank_pages(2), {}, std::nullopt};
  // The asset is not in the project, yet this value alone gives no finding, because nothing in the
  // book shows the picture yet.
  run.book.style.params.emplace("scene-break-image", "orn.png");
  EXPECT_TRUE(of_code(run.findings(), "MISSING_IMAGE").empty());
  // One section's own value is enough to bring the picture into use, so the check has to look at
  // the sections' styles as well as the book's.
  run.book.sections[0].style.emplace("scene-break", "image");
  EXPECT_EQ(kinds<finding::MissingDesignImage>(run.findings()),
            (std::vector<finding::MissingDesignImage>{{"orn.png", "scene-break-image"}}));
}

// The text, structure and design checks, by the codes they add to a plain book's findings.
std::vector<Finding> checks(const model::Book& book, int pages = 2, std::optional<PageSetup> setup = std::nullopt,
                            std::uint64_t contents = 0) {
  Preflight run{blank_pages(pages), {}, setup};
  run.book = book;
  run.contents = contents;
  std::vector<Finding> out;
  for (Finding& f : run.findings()) {
    const auto code = finding_code(f.kind);
    // These two depend on page count and margins, which the callers vary for other reasons: 401
    // pages, for one, is an odd count. Without the filter they would mix into lists that are
    // compared whole.
    if (code != "ODD_PAGE_COUNT" && code != "MARGIN_INSIDE") out.push_back(std::move(f));
  }
  return out;
}

TEST(PreflightTextChecks, EmptySections) {
  model::Book book = plain_book();
  model::Section epigraph = section(SectionKind::Epigraph, {});
  epigraph.epigraph = model::Epigraph{{text("Words.")}, std::nullopt};
  // Sections 0, 4 and 7 count as empty: a scene break alone, an epigraph section without its
  // epigraph, and a table whose one cell is a space. A title does not help section 0. Parts and
  // title pages may have no blocks, and a picture or one filled cell is enough for a chapter.
  book.sections = {section(SectionKind::Dedication, {model::Block::SceneBreak{}}, std::string("For")),
                   section(SectionKind::Part, {}), section(SectionKind::TitlePage, {}), epigraph,
                   section(SectionKind::Epigraph, {}), section(SectionKind::Chapter, {picture("p.png")}),
                   section(SectionKind::Chapter, {table({{text(" ")}, {text("x")}})}),
                   section(SectionKind::Chapter, {table({{text(" ")}})})};
  std::vector<std::string> found;
  for (const Finding& f : checks(book)) {
    if (const auto* k = std::get_if<finding::EmptySection>(&f.kind)) {
      // Written as section index and title, with "-" for a section that has none.
      found.push_back(std::to_string(std::get<location::Section>(f.location).index) + " " + k->title.value_or("-"));
    }
  }
  EXPECT_EQ(found, (std::vector<std::string>{"0 For", "4 -", "7 -"}));
}

TEST(PreflightTextChecks, ChapterNumbers) {
  auto chapter = [](model::Numbering n) {
    model::Section s = section(SectionKind::Chapter, {paragraph("x")}, std::string("C"));
    s.numbering = n;
    return s;
  };
  using N = model::Numbering;
  struct Case {
    std::uint32_t third;
    std::optional<finding::ChapterNumber> expected;
  };
  // Two automatic chapters come first, so the third is expected to be 3. Number 2 goes back and
  // the finding lists the two earlier chapters; number 5 leaves a gap and the list is empty;
  // number 3 fits and gives nothing.
  for (Case c : {Case{2, finding::ChapterNumber{SectionKind::Chapter, 3, 2, {{0, "C"}, {1, "C"}}}},
                 Case{5, finding::ChapterNumber{SectionKind::Chapter, 3, 5, {}}}, Case{3, std::nullopt}}) {
    model::Book book = plain_book();
    book.sections = {chapter(N::automatic()), chapter(N::automatic()), chapter(N::explicit_number(c.third))};
    const auto found = kinds<finding::ChapterNumber>(checks(book));
    if (c.expected) {
      EXPECT_EQ(found, (std::vector<finding::ChapterNumber>{*c.expected})) << c.third;
    } else {
      EXPECT_TRUE(found.empty()) << c.third;
    }
  }
  // A part is compared with the parts before it only.
  model::Book parts = plain_book();
  // Counted along with the two chapters, this part would be expected to be 3. As the first part,
  // its number 1 is right.
  model::Section part = section(SectionKind::Part, {}, std::string("P"));
  part.numbering = N::explicit_number(1);
  parts.sections = {chapter(N::automatic()), chapter(N::automatic()), part};
  EXPECT_TRUE(kinds<finding::ChapterNumber>(checks(parts)).empty());
}

TEST(PreflightTextChecks, NotesRedactionsAndDescriptions) {
  model::Book book = plain_book();
  book.sections[0].title = "TODO title";
  // Three redactions are spread over blocks 0, 2 and 3, with the marker in block 1 between them.
  // The picture's description is two spaces, which must count as none.
  book.sections[0].blocks = {paragraph({redacted("a")}), paragraph("note TODO here"), paragraph({redacted("b")}),
                             paragraph({text("x"), redacted("c")}), picture("p.png", Placement::Inline, "  ")};
  const auto all = checks(book);
  const auto notes = of_code(all, "LEFTOVER_MARKER");
  // Each marker is told by itself, the one in the title first. A title is no block, so its finding
  // is placed at the section.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].location, FindingLocation(location::Section{0}));
  EXPECT_EQ(notes[1].location, FindingLocation(location::Block{0, 1}));
  const auto redactions = of_code(all, "REDACTED_TEXT");
  // Redactions are gathered into one finding for the book, with their number and the first one's
  // block, unlike the markers above.
  ASSERT_EQ(redactions.size(), 1u);
  EXPECT_EQ(redactions[0].kind, FindingKind(finding::RedactedText{3}));
  EXPECT_EQ(redactions[0].location, FindingLocation(location::Block{0, 0}));
  EXPECT_EQ(kinds<finding::MissingAltText>(all), (std::vector<finding::MissingAltText>{{"p.png"}}));
}

TEST(PreflightDesignChecks, TitlesPrintedNowhere) {
  // Builds a book of three chapters, the last with a blank title that is not counted, so 2 is the
  // highest count. No finding is returned as 0.
  auto count_with = [](std::vector<std::pair<const char*, model::json::Value>> params) {
    model::Book book = plain_book();
    book.sections.push_back(section(SectionKind::Chapter, {paragraph("x")}, std::string("Two")));
    book.sections.push_back(section(SectionKind::Chapter, {paragraph("x")}, std::string("  ")));
    for (auto& [k, v] : params) book.style.params.emplace(k, v);
    const auto found = kinds<finding::TitlesNotPrinted>(checks(book));
    return found.empty() ? std::uint64_t{0} : found[0].count;
  };
  // A title is told when no place prints it: neither the opener, nor the contents, nor a running
  // head. By default the opener does.
  EXPECT_EQ(count_with({}), 0u);
  EXPECT_EQ(count_with({{"chapter-opener", "number-alone"}, {"running-heads", false}}), 2u);
  // The same settings as the line above plus a table of contents, and that one place is enough.
  EXPECT_EQ(count_with({{"chapter-opener", "number-alone"}, {"running-heads", false}, {"toc", true}}), 0u);
  EXPECT_EQ(count_with({{"chapter-heading", false}, {"running-heads", false}}), 2u);
  // Running heads are on unless switched off, and a head set to "chapter" prints the titles. In
  // the last case the heads show book title and author, which leaves the chapter titles out.
  EXPECT_EQ(count_with({{"chapter-opener", "number-alone"}, {"head-recto", "title"}, {"head-verso", "chapter"}}), 0u);
  EXPECT_EQ(count_with({{"chapter-opener", "number-alone"}, {"head-recto", "title"}, {"head-verso", "author"}}), 2u);
}

TEST(PreflightDesignChecks, ContentsTrimAndMargins) {
  model::Book book = plain_book();
  // Takes the book by reference, so the changes to its style between the calls below are seen by
  // the next one.
  auto codes = [&](int pages, std::optional<PageSetup> setup, std::uint64_t contents) {
    std::string out;
    for (const Finding& f : checks(book, pages, setup, contents)) out += std::string(finding_code(f.kind)) + " ";
    return out;
  };
  book.style.params.emplace("toc-depth", "level-1");
  // A contents list of "level-1" depth may take one page and is told from the second on. With the
  // depth at "chapters" even five pages pass.
  EXPECT_EQ(codes(2, std::nullopt, 1), "");
  EXPECT_EQ(codes(2, std::nullopt, 2), "CONTENTS_LONG ");
  // Assigned by key, since emplace leaves a value that is already there as it is.
  book.style.params["toc-depth"] = "chapters";
  EXPECT_EQ(codes(2, std::nullopt, 5), "");

  // 148 × 210 mm is smaller than the 152.4 × 228.6 mm of trim_setup, which passes for large print.
  // Without a setup the trim is unknown and nothing is told.
  PageSetup small = trim_setup();
  small.width_mm = 148;
  small.height_mm = 210;
  book.style.params.emplace("large-print", true);
  EXPECT_EQ(codes(2, small, 0), "LARGE_PRINT_SMALL_TRIM ");
  EXPECT_EQ(codes(2, trim_setup(), 0), "");
  EXPECT_EQ(codes(2, std::nullopt, 0), "");
  // The text "true" is not the JSON value true, so large print counts as off. It also keeps that
  // check out of the margin cases below.
  book.style.params["large-print"] = "true";
  EXPECT_EQ(codes(2, small, 0), "");

  // Both conditions have to hold: at 85 the book is told from 401 pages on and not at 400, and at
  // 90 not even at 401.
  book.style.params.emplace("margins", 85);
  EXPECT_EQ(codes(400, std::nullopt, 0), "");
  EXPECT_EQ(codes(401, std::nullopt, 0), "NARROW_MARGINS_THICK_BOOK ");
  book.style.params["margins"] = 90;
  EXPECT_EQ(codes(401, std::nullopt, 0), "");
}

// A layout the engine stopped before it settled is told first of the warnings, without a place.
TEST(PreflightLayoutChecks, ALayoutThatDidNotSettle) {
  const Document& doc = blank_pages(2);
  const auto labels = labels_for(doc);
  const std::optional<PageSetup> setup;
  // The settled layout is the control: the same book and pages must give no such finding.
  for (const bool settled : {true, false}) {
    model::Book book = plain_book();
    // The marker gives a second finding, so that the order has something to be tested against.
    book.sections[0].blocks = {paragraph("TODO: check this")};
    const auto found = preflight_print(book, {}, PreflightLayout{doc, labels, kNoTableSpans, 0, setup, {}, settled}, "");
    const auto told = of_code(found, "LAYOUT_NOT_SETTLED");
    ASSERT_EQ(told.size(), settled ? 0u : 1u) << settled;
    if (settled) continue;
    EXPECT_EQ(told[0].severity, Severity::Warning);
    EXPECT_EQ(told[0].location, FindingLocation());
    // Errors would sort before the warnings, so the first warning is searched for instead of
    // taking the first finding.
    const auto first_warning = std::find_if(found.begin(), found.end(), [](const Finding& f) { return f.severity == Severity::Warning; });
    EXPECT_EQ(finding_code(first_warning->kind), "LAYOUT_NOT_SETTLED");
  }
}

TEST(PreflightLayoutChecks, HyphensAndTableOverflowFromThePages) {
  const std::string shy = "\u00AD";
  std::string body = fixture_page(200, 300);
  // Four lines in a row end in a soft hyphen, at heights 40, 48, 56 and 64. The last one is also
  // the end of the page, which the cases further down rely on.
  for (int i = 0; i < 4; ++i) body += placed_text(20, 40 + 8 * i, "word" + shy);
  // A single hyphenated line on page 2 is no run. At height 200, "wide cell text" starts at 20 and
  // runs into "next" at 40, which is what an overfull cell looks like on the page.
  body += "#pagebreak()\n" + placed_text(20, 100, "end" + shy) + placed_text(20, 200, "wide cell text") +
          placed_text(40, 200, "next");
  const Document doc = compile_fixture(body);
  // The span goes from height 190 to 210 on page index 1, so it takes in the overlapping texts at
  // 200 and leaves out the line at 100.
  const std::vector<TableSpan> tables{{1, 190, 1, 210}};
  // Roman labels make sure that locations use the labels handed in and not the index plus one.
  const std::vector<std::string> labels{"i", "ii"};
  const std::optional<PageSetup> setup;
  const auto all = preflight_print(plain_book(), {}, PreflightLayout{doc, labels, tables, 0, setup, {}}, "");
  // One run, four lines long, placed at the page where it stands.
  EXPECT_EQ(kinds<finding::HyphenRun>(all), (std::vector<finding::HyphenRun>{{1, 4}}));
  EXPECT_EQ(of_code(all, "HYPHEN_RUN")[0].location, FindingLocation(location::Page{0, "i"}));
  EXPECT_EQ(kinds<finding::TableOverflow>(all), (std::vector<finding::TableOverflow>{{1}}));
  EXPECT_EQ(of_code(all, "TABLE_OVERFLOW")[0].location, FindingLocation(location::Page{1, "ii"}));

  // The page-end finding names a soft hyphen the author set: only a page whose last word breaks
  // where the manuscript has one counts, not a word the engine hyphenated itself.
  struct Case {
    const char* name;
    std::string text;
    bool found;
  };
  // The page ends in "word" and a soft hyphen. That fits a manuscript word that begins with "word"
  // and has its soft hyphen right there. In the third case the letters before that hyphen are
  // "password", and in the fourth the hyphen stands after "sw", so neither is this break.
  for (const Case& c : {Case{"no soft hyphen in the book", "Text.", false},
                        Case{"the word's own soft hyphen", "a word" + shy + "s here", true},
                        Case{"after another of its soft hyphens", "the pass" + shy + "word" + shy + "s", false},
                        Case{"in another word", "a sw" + shy + "ord", false}}) {
    model::Book book = plain_book();
    // The pages are the ones compiled above and are not set from this book; the two are matched by
    // their text alone, so one document serves the four cases.
    book.sections[0].blocks = {paragraph(c.text)};
    const auto found = preflight_print(book, {}, PreflightLayout{doc, labels, tables, 0, setup, {}}, "");
    if (c.found) {
      EXPECT_EQ(kinds<finding::PageEndHyphen>(found), (std::vector<finding::PageEndHyphen>{{1}})) << c.name;
      ASSERT_EQ(of_code(found, "PAGE_END_HYPHEN").size(), 1u) << c.name;
      EXPECT_EQ(of_code(found, "PAGE_END_HYPHEN")[0].location, FindingLocation(location::Page{0, "i"}));
    } else {
      EXPECT_TRUE(kinds<finding::PageEndHyphen>(found).empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace marrowleaf::typeset
