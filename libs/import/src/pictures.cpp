// Picture names and records shared by the manuscript readers.
#include "import/pictures.h"

#include <unordered_set>

#include "model/picture.h"
#include "unicode_text.h"

namespace marrowleaf::import {

// Gives pictures a plain, unused file name and wraps their bytes in a record. Names are compared
// with `existing` alone, so a picture must be added there before the next name is requested.
std::string unique_image_name(std::string_view source_path, std::string_view extension,
                              const std::vector<model::Asset>& existing) {
  std::string_view segment = source_path;
  if (std::size_t slash = segment.find_last_of("/\\"); slash != std::string_view::npos) {
    segment = segment.substr(slash + 1);
  }
  std::string_view stem_raw = segment;
  if (std::size_t dot = segment.rfind('.'); dot != std::string_view::npos) stem_raw = segment.substr(0, dot);
  std::string stem;
  // Works by code point, so an accented letter gives one underscore: "Café 1" becomes "Caf__1".
  for (std::size_t at = 0; at < stem_raw.size();) {
    text::Utf8Char c = text::decode_utf8(stem_raw, at);
    char32_t cp = c.code_point;
    bool keep = (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z') || (cp >= U'0' && cp <= U'9') || cp == U'-';
    stem += keep ? static_cast<char>(cp) : '_';
    at += c.length;
  }
  // A path such as "art/.png" has nothing before the dot.
  if (stem.empty()) stem = "image";
  std::unordered_set<std::string_view> taken;
  for (const auto& a : existing) taken.insert(a.id);
  std::string name = stem + "." + std::string(extension);
  // With "map.png" taken, "map-2.png" is tried next, then "map-3.png".
  for (std::uint64_t n = 2; taken.count(name); ++n) {
    name = stem + "-" + std::to_string(n) + "." + std::string(extension);
  }
  return name;
}

model::Asset asset_from_bytes(std::string name, std::string bytes) {
  model::Asset asset;
  asset.id = std::move(name);
  model::PictureKind kind = model::picture_kind(bytes);
  asset.media_type = kind.accepted ? std::string(kind.media_type) : "application/octet-stream";
  if (auto size = model::picture_size(bytes)) {
    asset.width_px = size->width_px;
    asset.height_px = size->height_px;
    asset.dpi = size->dpi;
  }
  // Moved last, because the kind and size are read from these bytes above.
  asset.bytes = std::move(bytes);
  return asset;
}

}  // namespace marrowleaf::import
