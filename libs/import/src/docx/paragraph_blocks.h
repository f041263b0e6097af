// One story paragraph as book blocks: its text as paragraphs, each picture as an image block
// of its own; lines split at breaks, and runs flattened with breaks as spaces.
#pragma once

#include <cstdint>
#include <vector>

#include "docx/records.h"
#include "model/block.h"

namespace marrowleaf::import::docx {

// How many paragraphs had manual line breaks turned into spaces, and the first of them.
struct JoinedBreaks {
  std::uint64_t count = 0;
  std::uint64_t first = 0;
};

std::vector<std::vector<RunItem>> split_lines(const std::vector<RunItem>& runs);
bool has_inner_break(const std::vector<RunItem>& runs);
std::vector<model::Inline> flat_inlines(const std::vector<RunItem>& runs);
// `joined` counts the paragraph once when one of its text stretches had an inner break.
std::vector<model::Block> paragraph_blocks(const std::vector<RunItem>& runs, std::uint64_t location,
                                           JoinedBreaks* joined);

}  // namespace marrowleaf::import::docx
