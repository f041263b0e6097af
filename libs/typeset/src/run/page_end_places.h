// The words broken at page ends, each with the place where it stands, so that the next pass
// keeps that one occurrence whole and no other.
#pragma once

#include <vector>

#include "typeset/layout.h"
#include "typeset/page_end_word.h"

namespace marrowleaf::typeset {

// One per page whose last body line ends on a hyphen, in page order, with its place: the
// paragraph whose mark comes last before that line in frame order, and the letters of the
// paragraph before the word. A word with no mark before it within a few pages is left out.
std::vector<PageEndWord> placed_page_end_words(const LayoutInput& input);

}  // namespace marrowleaf::typeset
