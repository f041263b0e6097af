// The page-quality figures of a laid-out book: faults a reader sees at a glance that the print
// checks do not report (two-line running heads, short last lines, loose lines, uneven spreads).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "typeset/hyphenation.h"
#include "typeset/layout.h"
#include "typeset/marks.h"

namespace marrowleaf::dev {

// Each list holds page indices (from 0), one entry per fault, in page order.
struct PageQuality {
  std::uint64_t pages = 0;
  std::vector<std::uint64_t> multi_line_heads;     // a header with more than one baseline
  // A paragraph's last line is the last syllable of a word hyphenated at the line before (by
  // the engine's patterns: the rest of the word offers no further break); the same in
  // paragraphs of more than two lines.
  std::vector<std::uint64_t> syllable_last_lines;
  std::vector<std::uint64_t> long_syllable_last_lines;
  // A paragraph's last line is one word, or the end of one of several syllables.
  std::vector<std::uint64_t> one_word_last_lines;
  std::vector<std::uint64_t> loose_lines;          // word spaces over twice the font's own
  std::vector<std::uint64_t> page_end_hyphens;
  std::vector<std::uint64_t> uneven_spreads;  // the verso of a spread whose pages end on
                                              // different baselines (section ends left out)
};

// The figures of a compiled book; `input` must carry the page setup (the text band). Pages that
// start a display (half title, title, copyright and the like) are named by `display_pages`;
// syllables are those of `lang`'s patterns (without patterns every hyphenated end counts as one).
PageQuality measure_page_quality(const typeset::LayoutInput& input, const typeset::LayoutMarks& marks,
                                 const std::vector<std::uint64_t>& display_pages,
                                 const std::optional<typeset::PatternLang>& lang);

// Whether the end of a word hyphenated after `head` is one syllable: the word's breaks by the
// patterns fall at or before the hyphen. Both texts may carry punctuation and spaces around.
bool one_syllable_end(const std::optional<typeset::PatternLang>& lang, std::string_view head, std::string_view tail);

}  // namespace marrowleaf::dev
