// Emergency line breaks (inside the generation code only): a stretch of text that offers the
// engine no break for longer than any line (a word of thousands of letters, a paragraph joined
// by no-break spaces) would run off the page, since the engine sets what it cannot break whole.
// The stretch is looked for across the runs of a paragraph (a word may be made of runs in other
// type), and the places where hyphenation may break a word count as breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "typeset/design.h"
#include "typeset/page_setup.h"

namespace marrowleaf::typeset {

// A stretch of more characters than this without a break opportunity gets breaks put in, and
// one longer than its line (fewer characters on a narrow page or in a column).
inline constexpr std::uint64_t kLongestUnbroken = 64;

// The limits for the text block's lines and for a column's lines in a run of columns: about
// the characters such a line holds, at most kLongestUnbroken.
struct UnbrokenLimits {
  std::uint64_t line = kLongestUnbroken;
  std::uint64_t column = kLongestUnbroken;
};
UnbrokenLimits unbroken_limits(const ParamList& values, const PageSetup& setup);

// Whether the text holds a run of more than `limit` characters without a break, by its
// characters alone (spaces, dashes, soft hyphens), hyphenation not counted.
bool has_long_run(std::string_view text, std::uint64_t limit = kLongestUnbroken);

// Whether the engine may break a line after this character (a space, a dash or hyphen, a soft
// hyphen, a zero-width space); a no-break space never.
bool line_breaks_after(char32_t c);

// The pieces that the breaks put into the long stretches of a text add for the engine (each a
// break and the literal after it), about; by its characters alone.
std::uint64_t forced_break_pieces(std::string_view text);

// One piece of a paragraph's text in the order the line breaker meets it: a text run that is
// written here, with the byte offsets (sorted) before which hyphenation may break it; or a
// piece that stands between runs and is not written here (a line break as "\n", a note's
// marker as a character that does not break).
struct FlowPiece {
  std::string_view text;
  std::vector<std::size_t> hyphen_breaks;
  bool written = true;
};

struct ForcedBreaks {
  // Per written piece, in order: the byte offsets (sorted) before which a break is to be
  // allowed; empty when the paragraph needs none.
  std::vector<std::vector<std::size_t>> at;
  std::uint64_t stretches = 0;  // stretches given breaks
  std::uint64_t longest = 0;    // the characters of the longest of them
  std::uint64_t open_end = 0;   // the characters of the stretch the pieces end in (none: 0)
};

// Whether some stretch of the pieces is longer than `limit` by characters alone: only then can
// the pieces need breaks, and only then need their hyphenation be looked up.
bool flow_may_need_breaks(const std::vector<FlowPiece>& pieces, std::uint64_t limit = kLongestUnbroken);

// The breaks that a stretch longer than `limit`, which neither its characters nor hyphenation
// can break, needs: after each no-break space in it, and, where the stretch between them is
// still longer, after every few characters. `carried`: the characters of a stretch, already
// counted, that the text before the pieces ended in and their first stretch continues (a long
// paragraph set as pieces may be cut inside one).
ForcedBreaks forced_breaks(const std::vector<FlowPiece>& pieces, std::uint64_t limit = kLongestUnbroken,
                           std::uint64_t carried = 0);

}  // namespace marrowleaf::typeset
