// The themes' built-in preview pictures: 180 × 270 RGBA PNGs that still show what the theme
// sets today (scripts/make-previews writes them anew).
#include "typeset/preview.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

#include "typeset/theme.h"

namespace marrowleaf::typeset {
namespace {

// Decodes a theme's stored picture and a freshly rendered one through the same helper, then
// compares them byte by byte, so a stored picture that has drifted from its theme fails. The
// helper returns pixels converted to RGBA together with header fields read from the raw bytes,
// because the conversion would hide how the file was written. A second test checks the sample book
// itself.
struct Decoded {
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, interlace = 0;
  std::string pixels;
};

Decoded decode(std::string_view bytes) {
  Decoded out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // On failure the sizes stay 0 and the pixels empty, which the caller's checks then reject.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, so 180 × 270 pixels fill 194,400 bytes. Clearing
  // on failure keeps a half-read picture out of the comparison.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) out.pixels.clear();
  // The header fields as written: 8-bit RGBA, not interlaced.
  if (bytes.size() >= 29) {
    // Offset 24 follows the 8-byte signature, the chunk's 8-byte length and type, and 4 bytes each
    // of width and height.
    out.bit_depth = static_cast<unsigned char>(bytes[24]);
    out.colour_type = static_cast<unsigned char>(bytes[25]);
    out.interlace = static_cast<unsigned char>(bytes[28]);
  }
  return out;
}

TEST(Preview, BuiltInPreviewsMatchAFreshTypesetting) {
  auto themes = built_in_themes();
  ASSERT_TRUE(themes.ok());
  for (const Theme& theme : *themes) {
    SCOPED_TRACE(theme.id);
    ASSERT_FALSE(theme.preview_png.empty());
    const Decoded built_in = decode(theme.preview_png);
    EXPECT_EQ(built_in.width, kPreviewWidth);
    EXPECT_EQ(built_in.height, kPreviewHeight);
    EXPECT_EQ(built_in.bit_depth, 8);
    EXPECT_EQ(built_in.colour_type, 6);  // RGBA
    EXPECT_EQ(built_in.interlace, 0);

    auto fresh_png = render_theme_preview(theme.id);
    ASSERT_TRUE(fresh_png.ok()) << fresh_png.error().details;
    const Decoded fresh = decode(*fresh_png);
    // The loop indexes both strings by one length, so a mismatch has to stop the test here.
    ASSERT_EQ(fresh.pixels.size(), built_in.pixels.size());
    ASSERT_FALSE(fresh.pixels.empty());
    // Small differences (a glyph's antialiasing) pass; a changed theme does not.
    double total = 0;
    for (std::size_t i = 0; i < fresh.pixels.size(); ++i) {
      // The casts matter where char is signed: 250 against 5 must count as 245, not 11.
      total += std::abs(static_cast<unsigned char>(fresh.pixels[i]) -
                        static_cast<unsigned char>(built_in.pixels[i]));
    }
    // The mean runs over all four channels, alpha included.
    EXPECT_LT(total / static_cast<double>(fresh.pixels.size()), 1.0)
        << "run scripts/make-previews after changing the theme";
  }
}

TEST(Preview, TheSampleChapterIsOneChapterInTheTheme) {
  const model::Book book = preview_book("modern");
  ASSERT_EQ(book.sections.size(), 1u);
  EXPECT_EQ(book.style.theme, "modern");
  EXPECT_FLOAT_EQ(book.style.trim.width_mm, 152.4f);
  EXPECT_GE(book.sections[0].blocks.size(), 3u);
}

}  // namespace
}  // namespace marrowleaf::typeset
