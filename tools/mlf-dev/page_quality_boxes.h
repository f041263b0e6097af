// The page check of a laid-out book, read from the ink boxes of its text runs: text drawn over
// other text, text past the page's text block or past its trim, and pages whose body ends on a
// hyphen inside a short word. These are the faults a printed page shows at a glance and that
// the typesetting run cannot see in its own marks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "typeset/layout.h"

namespace marrowleaf::dev {

// Words of up to this many letters are kept whole at a page end.
inline constexpr std::uint64_t kShortWordLetters = 16;

// Two lines of text whose glyphs are drawn over each other.
struct Overprint {
  std::uint64_t page = 0;
  std::string text, over;       // the two lines, the upper (or left) one first
  double width = 0, height = 0;  // of the overlap, points
};

// A line that stands past an edge of the text block or of the trim.
struct PastEdge {
  std::uint64_t page = 0;
  std::string text;
  std::string edge;  // "top", "bottom", "inside", "outside"
  double by = 0;     // points past the edge (past the tolerance for the text block)
};

// A page whose last body line ends on a hyphen inside a word of few letters.
struct ShortWordBreak {
  std::uint64_t page = 0;
  std::string head, tail;  // the word's letters before the hyphen and on the next page
  std::uint64_t letters = 0;
};

struct PageBoxes {
  std::vector<Overprint> overprints;
  std::vector<PastEdge> past_block;
  std::vector<PastEdge> past_trim;
  std::vector<ShortWordBreak> short_word_breaks;
};

// The page check of a compiled book; `input` must carry the page setup (margins and trim).
// Every list is in page order.
PageBoxes measure_page_boxes(const typeset::LayoutInput& input);

}  // namespace marrowleaf::dev
