#include "app_api/system_engine.h"

#include <gtest/gtest.h>

#include "support/books.h"
#include "typeset/png.h"

namespace marrowleaf::app {
namespace {

using testing::three_chapters;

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
  for (const float scale : {0.1f, 0.5f, 1.0f, 1.37f, 2.5f}) {
    SCOPED_TRACE(scale);
    auto pixmap = engine.rasterise(*output, 0, scale);
    ASSERT_TRUE(pixmap.ok());
    const auto [w, h] = raster_size(output->pages[0], scale);
    EXPECT_EQ(pixmap->width, w);
    EXPECT_EQ(pixmap->height, h);
    ASSERT_EQ(pixmap->rgba.size(), std::size_t{w} * h * 4);
    EXPECT_EQ(pixmap->rgba.substr(0, 4), std::string(4, '\xff'));
  }
  auto missing = engine.rasterise(*output, output->page_count(), 1.0f);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, TypesetError::Kind::NoSuchPage);
}

TEST(SystemEngine, WindowPdfAndFindings) {
  SystemJobEngine engine;
  const model::Book book = three_chapters();
  typeset::TypesetOptions window;
  window.preview_window = typeset::PreviewWindow{1, 1, 7};
  const auto part = typeset_book(engine, book, window);
  ASSERT_TRUE(part);
  ASSERT_FALSE(part->labels.empty());
  EXPECT_EQ(part->labels[0], std::optional<std::string>("7"));

  const auto full = typeset_book(engine, book);
  ASSERT_TRUE(full);
  auto pdf = engine.write_pdf(*full);
  ASSERT_TRUE(pdf.ok());
  EXPECT_EQ(pdf->rfind("%PDF-", 0), 0u);
  for (const auto& finding : engine.preflight_print(book, {}, *full, *pdf)) {
    ASSERT_TRUE(finding.is_object());
    EXPECT_NE(finding.find("code"), nullptr);
    EXPECT_NE(finding.find("message"), nullptr);
  }
  const auto epub = engine.epub_preflight(book, {});
  ASSERT_FALSE(epub.empty());  // no cover
  EXPECT_EQ(epub[0].find("code")->as_string(), "EPUB_NO_COVER");
}

TEST(SystemEngine, EbookFailuresKeepTheirKind) {
  SystemJobEngine engine;
  const model::Book book = three_chapters();
  auto built = engine.build_epub(book, {}, EpubJobOptions{"2026-10-21T08:00:00Z", std::nullopt, false});
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built->rfind("PK", 0), 0u);
  auto bad = engine.build_epub(book, {}, EpubJobOptions{"yesterday", std::nullopt, false});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, EpubError::Kind::InvalidModified);
  EXPECT_FALSE(bad.error().message.empty());
}

TEST(SystemEngine, BrokenPicturesAreReported) {
  SystemJobEngine engine;
  model::Asset broken;
  broken.id = "p.png";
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
