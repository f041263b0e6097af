// Picture recognition by the bytes alone: which accepted format (JPEG, PNG, GIF, WebP, SVG) the
// bytes are, or which refused one, and the pixel size and resolution read from the headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrowleaf::model {

struct PictureKind {
  bool accepted = false;
  // Accepted: "image/jpeg", "image/png", "image/gif", "image/webp" or "image/svg+xml".
  std::string_view media_type;
  // Accepted: "jpg", "png", "gif", "webp" or "svg".
  std::string_view extension;
  // Refused: "TIFF", "WMF", "EMF", "BMP" or "an unknown".
  std::string_view refused_format;

  // JPEG, PNG, GIF or WebP: stored without compression in a project.
  bool is_compressed_raster() const;
  bool operator==(const PictureKind&) const = default;
};

struct PictureSize {
  std::uint32_t width_px = 0;
  std::uint32_t height_px = 0;
  std::optional<float> dpi;  // JPEG and PNG only, when the file records a usable one
  bool operator==(const PictureSize&) const = default;
};

// The most any picture may decode (or be re-created) to; a picture beyond it is refused from the
// sizes in its header, before anything is decoded, whatever its file size. Print needs far
// less: a full-bleed page at 600 dpi is about 5,500 × 8,000 pixels, a cover spread at 600 dpi
// some 11,000 × 7,500 (250 MB in RGB), a 1200-dpi line drawing of a large page about
// 10,400 × 14,000. The sides leave room for long panoramas; the bytes (512 MiB decoded, which a
// decoder may need twice over while it works) keep a small file from claiming a gigabyte raster
// within the pixel count, as a 16,000 × 16,000 RGBA picture would.
struct PixelBudget {
  std::uint32_t max_side = 40'000;
  std::uint64_t max_pixels = std::uint64_t{1} << 28;
  std::uint64_t max_bytes = std::uint64_t{1} << 29;
};
inline constexpr PixelBudget kPixelBudget{};
// Whether a picture of this size stays within the budget's sides and pixels.
bool within_pixel_budget(std::uint32_t width, std::uint32_t height);

// A PNG's colour profile (its iCCP chunk) and its compressed texts (zTXt, iTXt) may together
// inflate to this much. Real profiles take a few kilobytes, large printer profiles a few
// megabytes, texts a few kilobytes; a small file can inflate to gigabytes, which every decoder
// would hold in memory before the first pixel.
inline constexpr std::uint64_t kProfileBudget = std::uint64_t{4} << 20;
// The PNG without the compressed header chunks that zlib does not read whole within the budget
// (the picture keeps its pixels and is shown without colour management): a profile or text
// beyond it, one whose stream zlib refuses or that breaks off, a second profile (which PNG does
// not allow); each is inflated no further than the budget left. None when nothing is left out.
std::optional<std::string> png_without_costly_chunks(std::string_view bytes);

PictureKind picture_kind(std::string_view bytes);
// None for SVG, refused kinds and headers too short for the size fields.
std::optional<PictureSize> picture_size(std::string_view bytes);

}  // namespace marrowleaf::model
