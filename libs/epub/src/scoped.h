// A section's own design values as classes on its section element and overrides of how its
// document is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "epub/records.h"

namespace marrowleaf::epub {

struct SectionScope {
  std::vector<std::string> classes;
  std::optional<std::pair<std::string, bool>> accent;  // "#rrggbb" lower case, sub-headings only
  std::optional<std::pair<std::uint16_t, std::uint16_t>> paragraph;  // mode 1 or 2, indent
  std::optional<std::uint8_t> scene_break_image_height;
  std::uint8_t plain_page = 2;
  std::uint8_t plain_page_title = 0;
  std::uint8_t lead_in = kBooks;
  std::uint8_t opener_image_place = kBooks;
  std::uint8_t title_rule = kBooks;
  std::uint8_t chapter_heading = kBooks;
  std::uint8_t chapter_opener = kBooksEnum;
  std::uint8_t chapter_label = kBooksEnum;
  std::uint8_t scene_break = kBooksEnum;
};

SectionScope section_scope(const DocumentContext& context, std::size_t section);

// "para-indent-{indent}" for mode 1, "para-block" for mode 2.
std::string paragraph_class(std::uint16_t mode, std::uint16_t indent);
// "accent-{hex}" or "accent-sub-{hex}" for a "#rrggbb" colour.
std::string accent_class(std::string_view colour, bool subheadings);

}  // namespace marrowleaf::epub
