// The root record of the book model: format version, metadata, sections, style and the keys
// of later versions. Its JSON form (book_json.h) is the project's book.json.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/maps.h"
#include "model/metadata.h"
#include "model/section.h"
#include "model/style.h"

namespace marrowleaf::model {

// The format version of every book held in memory.
inline constexpr std::uint32_t kBookFormatVersion = 2;

struct Book {
  std::uint32_t format_version = kBookFormatVersion;
  Metadata metadata{};
  std::vector<Section> sections{};
  StyleSettings style{};
  ExtraMap extra{};

  Book() = default;
  // A new book holding the metadata: version 2, no sections, the new book's style (StyleSettings'
  // defaults: "classic", 152.4 × 228.6 mm), no extra keys.
  explicit Book(Metadata metadata_) : metadata(std::move(metadata_)) {}

  bool operator==(const Book&) const = default;
};

}  // namespace marrowleaf::model
