// The words kept whole at page ends that still stand at a page end of a typeset document.
#pragma once

#include <vector>

#include "typeset/layout.h"
#include "typeset/page_end_word.h"

namespace marrowleaf::typeset {

// Those of `endings` whose word ends a page's last line whole, or opens the next page after a
// last line that ends with the text before it; in the order given.
std::vector<PageEndWord> endings_at_page_ends(const LayoutInput& input, const std::vector<PageEndWord>& endings);

}  // namespace marrowleaf::typeset
