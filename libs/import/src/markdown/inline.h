// Inline markup of the Markdown reader: emphasis, strong, small capitals, redacted text,
// superscript, subscript, links, autolinks, footnote marks and line breaks.
#pragma once

#include <string_view>
#include <vector>

#include "markdown/state.h"
#include "model/inline.h"

namespace marrowleaf::import::markdown {

// Nesting deeper than this is read as plain text, so that no input exhausts the stack.
inline constexpr int kMaxInlineDepth = 24;

std::vector<model::Inline> parse_inlines(std::string_view text, FootnoteRegistry& footnotes);

// 1 to 40 characters, none of them white space, "[", "]" or "^".
bool is_valid_footnote_label(std::string_view label);

}  // namespace marrowleaf::import::markdown
