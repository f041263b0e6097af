/*
 * Drives SystemJobEngine on small books and compares its answers with values worked out
 * separately, by helpers such as raster_size and needed_pixels or by arithmetic on the page size.
 * Typesetting comes first for print: its output is what rasterising and PDF writing take, and the
 * print preflight needs both that output and the PDF bytes. The e-book calls start from the book
 * itself and need no typeset output.
 */
#include "app_api/system_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/books.h"
#include "typeset/png.h"
#include "typeset/preflight_pages.h"

namespace marrowleaf::app {
namespace {

using testing::three_chapters;

// Returns null after recording a failure, so callers must assert on the result before they use it.
std::shared_ptr<const TypesetOutput> typeset_book(SystemJobEngine& engine, const model::Book& book,
                                                  const typeset::TypesetOptions& options = {}) {
  auto out = engine.typeset(book, {}, model::PrintTarget{}, {}, options);
  EXPECT_TRUE(out.ok());
  return out.ok() ? *out : nullptr;
}

// The preview's size check before rasterising must agree with what the rasteriser makes, and
// the pixels come premultiplied (opaque paper: unchanged by either form).
TEST(SystemEngine, PagesRasteriseAtTheComputedSize) {
  SystemJobEngine engine;
  model::Book book = three_chapters();
  book.style.trim = {127.3f, 203.9f};  // sides that are no whole number of points
  const auto output = typeset_book(engine, book);
  ASSERT_TRUE(output);
  ASSERT_GE(output->page_count(), 3u);
  EXPECT_EQ(output->labels.size(), output->page_count());
  ASSERT_EQ(output->section_starts.size(), 3u);
  EXPECT_EQ(output->section_starts[0].first, 0u);
  // Fractional scales on a fractional page size make rounding matter: a different rounding in
  // raster_size and the rasteriser would show as a side one pixel off.
  for (const float scale : {0.1f, 0.5f, 1.0f, 1.37f, 2.5f}) {
    SCOPED_TRACE(scale);
    auto pixmap = engine.rasterise(*output, 0, scale);
    ASSERT_TRUE(pixmap.ok());
    const auto [w, h] = raster_size(output->pages[0], scale);
    EXPECT_EQ(pixmap->width, w);
    EXPECT_EQ(pixmap->height, h);
    // Four bytes a pixel. Starting from size_t keeps the whole product in that type.
    ASSERT_EQ(pixmap->rgba.size(), std::size_t{w} * h * 4);
    // The first pixel lies in the page's corner, where bare paper is opaque white: four bytes of
    // 0xff.
    EXPECT_EQ(pixmap->rgba.substr(0, 4), std::string(4, '\xff'));
  }
  // Pages count from 0, so page_count() is the first index past the end.
  auto missing = engine.rasterise(*output, output->page_count(), 1.0f);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, TypesetError::Kind::NoSuchPage);
}

TEST(SystemEngine, WindowPdfAndFindings) {
  SystemJobEngine engine;
  const model::Book book = three_chapters();
  typeset::TypesetOptions window;
  // The 7 comes back as the label of the first page typeset, so a part of the book can carry the
  // page number it has in the whole.
  window.preview_window = typeset::PreviewWindow{1, 1, 7};
  const auto part = typeset_book(engine, book, window);
  ASSERT_TRUE(part);
  ASSERT_FALSE(part->labels.empty());
  EXPECT_EQ(part->labels[0], std::optional<std::string>("7"));

  const auto full = typeset_book(engine, book);
  ASSERT_TRUE(full);
  auto pdf = engine.write_pdf(*full);
  ASSERT_TRUE(pdf.ok());
  // rfind from position 0 can match at the start alone, which makes it a prefix test.
  EXPECT_EQ(pdf->rfind("%PDF-", 0), 0u);
  // The number of findings is left open; the loop checks the shape of whatever is reported, which
  // the lookups of "code" in other tests depend on.
  for (const auto& finding : engine.preflight_print(book, {}, *full, *pdf)) {
    ASSERT_TRUE(finding.is_object());
    EXPECT_NE(finding.find("code"), nullptr);
    EXPECT_NE(finding.find("message"), nullptr);
  }
  const auto epub = engine.epub_preflight(book, {});
  ASSERT_FALSE(epub.empty());  // no cover
  EXPECT_EQ(epub[0].find("code")->as_string(), "EPUB_NO_COVER");
}

// A full-bleed picture of 3 : 2 on a 6 × 9 in page with a bleed of 3 mm is scaled to the page's
// height and cut at the sides: the preview's placement and the preflight count the same pixels,
// across the whole scaled picture (351.9 mm, 4,157 px at 300 dpi), not across the part that
// prints (the page and its outer bleed, 155.4 mm).
TEST(SystemEngine, ACutPictureAsksForThePixelsOfItsWholeWidth) {
  SystemJobEngine engine;
  model::Book book = three_chapters();
  book.style.trim = {152.4f, 228.6f};
  model::Block::Image image;
  image.asset = "harbour.png";
  image.alt = "The harbour";
  image.placement = model::Placement::Bleed;
  // Goes in as the second block of the first section, which is why the placement is looked up
  // below as section 0, block 1.
  book.sections[0].blocks.insert(book.sections[0].blocks.begin() + 1, model::Block{image});
  auto png = typeset::encode_png(typeset::RgbaImage{300, 200, std::string(300 * 200 * 4, '\x7f')});
  ASSERT_TRUE(png.ok());
  model::Asset picture;
  picture.id = "harbour.png";
  picture.media_type = "image/png";
  picture.bytes = *png;
  picture.width_px = 300;
  picture.height_px = 200;
  const std::vector<model::Asset> pictures{picture};
  model::PrintTarget target;
  target.bleed = true;
  auto out = engine.typeset(book, pictures, target, {}, {});
  ASSERT_TRUE(out.ok());
  const auto& placements = (*out)->placements;
  const auto placed = std::find_if(placements.begin(), placements.end(),
                                   [](const RawPlacement& p) { return p.section == 0 && p.block == 1; });
  ASSERT_NE(placed, placements.end());
  // The bleed is added above and below: 228.6 + 6 = 234.6 mm. At 3 : 2 that height makes the
  // picture 351.9 mm wide.
  const double height_mm = 228.6 + 2 * 3;
  EXPECT_NEAR(placed->scaled_width_mm, 1.5 * height_mm, 0.1);
  // The bleed counts once across the width, at the outer edge.
  EXPECT_NEAR(placed->width_mm, 152.4 + 3, 0.1);
  ASSERT_TRUE(placed->dpi);
  // 200 pixels over 234.6 mm, or 9.24 in, is about 21.7 dpi, far below 300, so the preflight must
  // report the picture.
  EXPECT_NEAR(*placed->dpi, 200 / (height_mm / 25.4), 0.1);

  auto pdf = engine.write_pdf(**out);
  ASSERT_TRUE(pdf.ok());
  const auto findings = engine.preflight_print(book, pictures, **out, *pdf);
  const auto low = std::find_if(findings.begin(), findings.end(), [](const model::json::Value& f) {
    return f.find("code")->as_string() == "IMAGE_RESOLUTION";
  });
  ASSERT_NE(low, findings.end());
  const std::uint64_t needed = low->find("needed_px")->as_unsigned();
  EXPECT_EQ(needed, typeset::needed_pixels(placed->scaled_width_mm));
  // Three per cent is about 125 pixels either way. Counting across the printed 155.4 mm would give
  // about 1,835 and fail.
  EXPECT_NEAR(static_cast<double>(needed), 4160, 0.03 * 4160);

  // The words name the width the pixels are counted across, and ask for no smaller picture:
  // a full-bleed picture has no size.
  EXPECT_TRUE(placed->bleed);
  EXPECT_TRUE(low->find("bleed")->as_bool());
  EXPECT_NEAR(low->find("scaled_width_mm")->as_double(), placed->scaled_width_mm, 0.01);
  const std::string message = low->find("message")->as_string();
  std::smatch named;
  ASSERT_TRUE(std::regex_search(message, named, std::regex(R"(scaled to cover the page, to (\d+) mm)"))) << message;
  // Turns the pixels back into millimetres at 300 dpi: 4,157 × 25.4 / 300 is about 352. The
  // message gives whole millimetres, so the match is approximate.
  EXPECT_NEAR(std::stod(named[1]), needed * 25.4 / 300, 0.03 * needed * 25.4 / 300) << message;
  EXPECT_EQ(message.find("smaller"), std::string::npos) << message;
}

TEST(SystemEngine, EbookFailuresKeepTheirKind) {
  SystemJobEngine engine;
  const model::Book book = three_chapters();
  auto built = engine.build_epub(book, {}, EpubJobOptions{"2026-10-21T08:00:00Z", std::nullopt, false});
  ASSERT_TRUE(built.ok());
  // An EPUB is a ZIP archive, whose first bytes are "PK".
  EXPECT_EQ(built->rfind("PK", 0), 0u);
  // Differs from the call above in the time alone, so the error can come from nothing else.
  auto bad = engine.build_epub(book, {}, EpubJobOptions{"yesterday", std::nullopt, false});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, EpubError::Kind::InvalidModified);
  EXPECT_FALSE(bad.error().message.empty());
}

TEST(SystemEngine, BrokenPicturesAreReported) {
  SystemJobEngine engine;
  model::Asset broken;
  broken.id = "p.png";
  // The eight signature bytes are right and what follows is no PNG chunk, so a check of the
  // signature alone would pass this picture.
  broken.bytes = "\x89PNG\r\n\x1a\nnot really";
  EXPECT_TRUE(engine.picture_unreadable(broken));
  auto png = typeset::encode_png(typeset::RgbaImage{2, 2, std::string(16, '\x7f')});
  ASSERT_TRUE(png.ok());
  model::Asset fine;
  fine.id = "q.png";
  fine.bytes = *png;
  EXPECT_FALSE(engine.picture_unreadable(fine));
}

}  // namespace
}  // namespace marrowleaf::app
