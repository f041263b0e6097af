// Picture recognition on the fixtures of make_pictures.py: kind, pixel size and resolution; PNG
// colour profiles kept within their budget.
#include "model/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "base/zip.h"
#include "fixture_dir.h"

namespace marrowleaf::model {
namespace {

struct PictureCase {
  const char* file;
  const char* kind;  // media type, or the refused format's name
  // Both are set or both are empty. Empty means that picture_size is expected to return nothing,
  // even where the kind is recognised.
  std::optional<std::uint32_t> width, height;
  std::optional<float> dpi;
};

TEST(Picture, RecognisesAndMeasuresFixtures) {
  const std::string dir = testing::fixture_dir("make_pictures.py");
  // In a PNG, width and height end at byte 24 (8 signature, 8 chunk head, 8 data), so 23 bytes
  // give no size and 24 do. The resolutions are converted to inches: 2835 per metre times 0.0254
  // is about 72.01, and 28 per centimetre times 2.54 is 71.12. The large WebP sizes are the most
  // their fields can hold: 2^14 and 2^24.
  const PictureCase cases[] = {
      {"tiny.gif", "image/gif", 3, 2, {}},
      {"phys.png", "image/png", 640, 480, 2835 * 0.0254f},
      {"nophys.png", "image/png", 5, 7, {}},
      {"phys-after-idat.png", "image/png", 5, 7, {}},
      {"phys-unit0.png", "image/png", 5, 7, {}},
      {"short23.png", "image/png", {}, {}, {}},
      {"short24.png", "image/png", 9, 9, {}},
      {"phys-no-unit.png", "image/png", 5, 7, {}},
      {"short.gif", "image/gif", {}, {}, {}},
      {"jfif0.jpg", "image/jpeg", 30, 20, {}},
      {"jfif1.jpg", "image/jpeg", 300, 200, 72.0f},
      {"jfif1-density1.jpg", "image/jpeg", 30, 20, {}},
      {"jfif2.jpg", "image/jpeg", 640, 427, 28 * 2.54f},
      {"nojfif.jpg", "image/jpeg", 16, 8, {}},
      {"jfif-truncated.jpg", "image/jpeg", {}, {}, {}},
      {"three.jpg", "image/jpeg", {}, {}, {}},
      {"fill-bytes.jpg", "image/jpeg", 7, 5, {}},
      {"dac-dnl-then-sof1.jpg", "image/jpeg", 11, 12, {}},
      {"length-below-two.jpg", "image/jpeg", {}, {}, {}},
      {"not-jfif-app0.jpg", "image/jpeg", 7, 5, {}},
      {"lossy.webp", "image/webp", 400, 300, {}},
      {"lossless.webp", "image/webp", 16384, 16384, {}},
      {"extended.webp", "image/webp", 16777216, 16777216, {}},
      {"sound.wav", "an unknown", {}, {}, {}},
      {"metafile.emf", "EMF", {}, {}, {}},
      {"short.emf", "an unknown", {}, {}, {}},
      {"placeable.wmf", "WMF", {}, {}, {}},
      {"plain.wmf", "WMF", {}, {}, {}},
      {"intel.tif", "TIFF", {}, {}, {}},
      {"motorola.tif", "TIFF", {}, {}, {}},
      {"picture.bmp", "BMP", {}, {}, {}},
      {"two.bmp", "BMP", {}, {}, {}},
      {"svg1000.svg", "image/svg+xml", {}, {}, {}},
      {"svg1020.svg", "image/svg+xml", {}, {}, {}},
      {"svg1025.svg", "an unknown", {}, {}, {}},
      {"upper.svg", "an unknown", {}, {}, {}},
      {"empty.bin", "an unknown", {}, {}, {}},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = testing::read_bytes(dir + "/" + c.file);
    const PictureKind kind = picture_kind(bytes);
    EXPECT_EQ(kind.accepted ? kind.media_type : kind.refused_format, c.kind);
    const auto size = picture_size(bytes);
    // Stops the test on a mismatch, because the lines below dereference the expected width and
    // height whenever a size was found.
    ASSERT_EQ(size.has_value(), c.width.has_value());
    if (!size) continue;
    EXPECT_EQ(size->width_px, *c.width);
    EXPECT_EQ(size->height_px, *c.height);
    // Compares floats exactly, so the table has to compute its values in single precision too,
    // with the same factors.
    EXPECT_EQ(size->dpi, c.dpi);
  }
}

// Checks the converted values against plain decimal numbers, independently of the float products
// in the table. For phys.png the result is about 72.009, which the tolerance of 0.01 just admits.
TEST(Picture, ResolutionsInSinglePrecision) {
  const std::string dir = testing::fixture_dir("make_pictures.py");
  auto jfif2 = picture_size(testing::read_bytes(dir + "/jfif2.jpg"));
  // Tests the outer optional first and then the resolution inside it, since the next line
  // dereferences both.
  ASSERT_TRUE(jfif2 && jfif2->dpi);
  EXPECT_NEAR(*jfif2->dpi, 71.12, 1e-4);
  auto png = picture_size(testing::read_bytes(dir + "/phys.png"));
  ASSERT_TRUE(png && png->dpi);
  EXPECT_NEAR(*png->dpi, 72.0, 0.01);
}

// Two bytes are enough for BMP, but one is not. The RIFF text has 11 bytes, one fewer than the 12
// that a complete WebP tag needs. SVG is accepted but is no compressed raster, and neither is a
// refused BMP.
TEST(Picture, ShortInputsAndExtensions) {
  EXPECT_EQ(picture_kind("BMx").refused_format, "BMP");
  EXPECT_EQ(picture_kind("B").refused_format, "an unknown");
  EXPECT_EQ(picture_kind("<svg").media_type, "image/svg+xml");
  EXPECT_EQ(picture_kind("RIFF1234WEB").refused_format, "an unknown");
  EXPECT_EQ(picture_kind("\xFF\xD8\xFF\xE0").extension, "jpg");
  EXPECT_TRUE(picture_kind("GIF89a").is_compressed_raster());
  EXPECT_FALSE(picture_kind("<svg/>").is_compressed_raster());
  EXPECT_FALSE(picture_kind("BM").is_compressed_raster());
}

// Most significant byte first, as PNG fields and the zlib checksum require: 8 becomes 00 00 00 08.
std::string be32_text(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The length counts the data alone, while the checksum covers type and data together. An empty
// IEND chunk therefore has length 0 but still takes 12 bytes.
std::string png_chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  return be32_text(static_cast<std::uint32_t>(data.size())) + body + be32_text(base::zip::crc32(body));
}

// A zlib stream of `size` zeros behind the given two header bytes, with the Adler-32 of the
// zeros (1 + 0 bytes, and the running sum of those ones).
std::string zeros_stream(std::size_t size, const std::string& header = "\x78\xda") {
  // Adler-32 keeps its sums modulo 65521, so the reduction matters once size reaches that number.
  // For 1000 zeros b is 1000, and the trailer is 03 E8 00 01.
  const std::uint32_t b = static_cast<std::uint32_t>(size % 65521);
  return header + base::zip::deflate(std::string(size, '\0'), 9) + be32_text((b << 16) | 1);
}

// An iCCP chunk whose profile (zeros) inflates to `size` bytes.
std::string profile_chunk(std::size_t size) {
  // The explicit length keeps both NULs, which a plain C string would lose. The first ends the
  // profile name, the second is the compression method.
  return png_chunk("iCCP", std::string("icc\0\0", 5) + zeros_stream(size));
}

TEST(Picture, CompressedChunksThatDoNotInflateWithinTheBudgetAreLeftOut) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  const std::string header = png_chunk("IHDR", be32_text(8) + be32_text(8) + std::string("\x08\x00\x00\x00\x00", 5));
  const std::string pixels = png_chunk("IDAT", "pixels") + png_chunk("IEND", "");
  // The two sides of the limit: a profile of exactly the budget stays, and one byte more has it
  // left out.
  const std::string fits = profile_chunk(kProfileBudget), beyond = profile_chunk(kProfileBudget + 1);
  const std::string plain = signature + header + pixels;
  // Streams zlib refuses from their two header bytes, which a laxer reader may inflate anyway.
  auto refused_profile = [&](const std::string& zlib_header) {
    // zlib wants the two header bytes, read as one number, to be divisible by 31. 0x7879 leaves a
    // remainder of 27. 0x881C and 0x7820 pass that check, but the first asks for a 64 KiB window
    // where 32 KiB is the most, and the second sets the dictionary bit.
    return png_chunk("iCCP", std::string("icc\0\0", 5) + zeros_stream(1000, zlib_header));
  };
  const std::string cut = zeros_stream(1000);
  const std::string text = png_chunk("zTXt", std::string("Comment\0\0", 9) + zeros_stream(100));
  const std::string huge_text = png_chunk("zTXt", std::string("Comment\0\0", 9) + zeros_stream(kProfileBudget + 1));
  // Keyword, NUL, compression flag 1, method 0, language, NUL, translated keyword, NUL: 17 bytes
  // in all. The uncompressed case below differs only in the flag, and its text is kept.
  const std::string international = std::string("Title\0\1\0en\0Titel\0", 17);
  const struct {
    const char* name;
    std::string png;
    // The picture expected back without the dropped chunks. Empty means there is nothing to drop,
    // which also covers input that is no PNG or whose chunk is cut short.
    std::optional<std::string> lean;
  } cases[] = {
      {"a profile within the budget", signature + header + fits + pixels, std::nullopt},
      {"a profile beyond it", signature + header + beyond + pixels, plain},
      {"a second profile", signature + header + fits + profile_chunk(10) + pixels, signature + header + fits + pixels},
      {"a second profile after one beyond", signature + header + beyond + fits + pixels, plain},
      {"a profile whose stream has a bad check", signature + header + refused_profile("\x78\x79") + pixels, plain},
      {"a profile whose stream claims a larger window", signature + header + refused_profile("\x88\x1c") + pixels,
       plain},
      {"a profile whose stream needs a dictionary", signature + header + refused_profile("\x78\x20") + pixels, plain},
      {"a profile whose stream breaks off",
       signature + header + png_chunk("iCCP", std::string("icc\0\0", 5) + cut.substr(0, cut.size() - 6)) + pixels,
       plain},
      {"a profile chunk cut short", signature + header + beyond.substr(0, beyond.size() - 1), std::nullopt},
      {"a small compressed text", signature + header + text + pixels, std::nullopt},
      {"a compressed text beyond the budget", signature + header + huge_text + pixels, plain},
      {"a small compressed international text",
       signature + header + png_chunk("iTXt", international + zeros_stream(100)) + pixels, std::nullopt},
      {"a compressed international text beyond it",
       signature + header + png_chunk("iTXt", international + zeros_stream(kProfileBudget + 1)) + pixels, plain},
      {"an uncompressed international text",
       signature + header + png_chunk("iTXt", std::string("Title\0\0\0en\0Titel\0", 17) + std::string(5000, 'x')) +
           pixels,
       std::nullopt},
      {"a text past the room the profile left", signature + header + fits + text + pixels,
       signature + header + fits + pixels},
      {"no PNG", "GIF89a" + beyond, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(png_without_costly_chunks(c.png), c.lean) << c.name;
    // A picture with chunks removed must still be readable, with the width of 8 from its IHDR
    // chunk.
    if (c.lean) EXPECT_EQ(picture_size(*c.lean)->width_px, 8u) << c.name;
  }
}

}  // namespace
}  // namespace marrowleaf::model
