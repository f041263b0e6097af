// Picture recognition by the bytes alone: which accepted format (JPEG, PNG, GIF, WebP, SVG) the
// bytes are, or which refused one, and the pixel size and resolution read from the headers.
#pragma once

#include <cstdint>
#include <optional>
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

PictureKind picture_kind(std::string_view bytes);
// None for SVG, refused kinds and headers too short for the size fields.
std::optional<PictureSize> picture_size(std::string_view bytes);

}  // namespace marrowleaf::model
