// The line-level grammar of the Markdown reader: comment removal, the soft-hyphen entity,
// chapter and sub-heading lines, picture lines, ":::" fences, block quotations, the test that a
// line opens a block of its own, and the joining of a paragraph's lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markdown/state.h"
#include "model/block.h"

namespace marrowleaf::import::markdown {

std::string strip_html_comments(std::string_view text);
std::string replace_shy_entities(std::string_view text);

// The heading text without a final "{-}" or "{.unnumbered}", and whether one was there.
std::pair<std::string_view, bool> strip_unnumbered_suffix(std::string_view text);

struct SubHeading {
  std::uint8_t level = 1;  // 1 for "##" to 5 for "######"
  std::string_view text;
};
std::optional<SubHeading> parse_subheading(std::string_view trimmed);

struct ImageLine {
  std::string_view alt;
  std::string_view file;
  std::string_view attributes;
  std::optional<std::string_view> title;
};
std::optional<ImageLine> parse_image_line(std::string_view trimmed);

enum class FenceKind { Verse, Epigraph };
std::optional<FenceKind> fence_kind(std::string_view trimmed);

struct FenceBody {
  std::vector<std::string_view> lines;  // raw, untrimmed
  std::size_t next = 0;
  bool closed = false;
};
FenceBody read_fence_body(const Lines& lines, std::size_t fence_index);

// A ">" run as one block quotation of paragraphs (none when it held only ">" lines).
std::pair<std::optional<model::Block>, std::size_t> read_block_quote(const Lines& lines, std::size_t start,
                                                                     FootnoteRegistry& footnotes);

// A chapter heading, sub-heading, scene break, fence, page-break command or picture line.
bool starts_block(std::string_view trimmed);

// Lines joined by spaces, or by a line feed after a line that ended in a backslash.
std::string join_paragraph_lines(const std::vector<std::string_view>& lines);

// "\newpage" or "\pagebreak".
inline bool is_page_break_line(std::string_view t) { return t == "\\newpage" || t == "\\pagebreak"; }
// "# " and more: a chapter heading line.
inline bool is_chapter_heading_line(std::string_view t) { return t.size() >= 2 && t.starts_with("# "); }

// Indentation width of a raw line: a tab counts 4, every other white-space character 1.
std::size_t indent_width(std::string_view raw);

}  // namespace marrowleaf::import::markdown
