// Footnotes of the Markdown reader: collecting the "[^label]: text" definitions before the body
// is walked, reporting marks without a definition after each block, and the final report of
// definitions no mark used, with the warnings put in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "markdown/state.h"

namespace marrowleaf::import::markdown {

// Fills the registry from the lines from `first_body_line` on and blanks every line it used.
FootnoteRegistry collect_footnotes(Lines& lines, std::size_t first_body_line);

void warn_missing_footnotes(MarkdownReader& reader, std::uint64_t line_number);

// Footnote-unused warnings, then all warnings sorted stably by location.
void finish_markdown(MarkdownReader& reader);

}  // namespace marrowleaf::import::markdown
