// Block builders of the Markdown reader: where finished blocks go (with the rules for text before
// the first chapter), paragraphs, pictures, tables, verse and epigraph fences, and numbered lists
// kept as paragraphs, with the warnings that belong to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/lines.h"
#include "markdown/lists.h"
#include "markdown/state.h"
#include "model/block.h"

namespace marrowleaf::import::markdown {

void push_block(MarkdownReader& reader, model::Block block, std::uint64_t line_number);

// Pending paragraph lines (trimmed) and the number of the first one.
struct PendingParagraph {
  std::vector<std::string_view> lines;
  std::uint64_t first_line = 0;
};
void flush_paragraph(MarkdownReader& reader, PendingParagraph& pending);

void read_image_line(MarkdownReader& reader, const ImageLine& image, std::uint64_t line_number);

struct TableCaption {
  std::string_view text;
  std::size_t line = 0;  // 0-based
  bool before = false;
};
void push_table(MarkdownReader& reader, const TableParse& table, const std::optional<TableCaption>& caption);

std::size_t read_verse_fence(MarkdownReader& reader, const Lines& lines, std::size_t fence_index);
std::size_t read_epigraph_fence(MarkdownReader& reader, const Lines& lines, std::size_t fence_index);

void push_flattened_list(MarkdownReader& reader, std::uint32_t start_number,
                         const std::vector<FlatParagraph>& items);

void warn_unclosed_fence(MarkdownReader& reader, std::string_view fence_name, std::uint64_t line_number);

// Reads a decimal number the way picture widths are written: sign, fraction and exponent
// allowed, never through the C locale.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace marrowleaf::import::markdown
