// Paragraph marks and the page-end words kept whole in their place: a word broken at the foot
// of a page is kept whole in the paragraph it stood in, at the letter offset the run measured,
// and nowhere else, so that its letters recurring elsewhere in the book stay free to hyphenate.
#include "paragraph_marks.h"

#include <algorithm>
#include <limits>

#include "base/unicode.h"
#include "flow.h"
#include "runs.h"

namespace marrowleaf::typeset {

using gen::char_count;
using gen::is_word_letter;
using gen::last_characters;
using model::Inline;

namespace {

// How far (in letters) the word found may stand from the offset the run measured: the layout
// counts an opening's initial or a footnote line that the text does not hold where it stands.
constexpr std::uint64_t kPlaceSlack = 24;

struct Target {
  std::string_view fragment;  // the word's letters before the break
  std::uint64_t fragment_letters = 0;
  std::uint64_t offset = 0;
  std::uint64_t offset_past = 0;  // letters the walk may have counted that the text does not hold
  std::uint64_t line_characters = 0;
  bool ragged = false;
  std::uint64_t best_distance = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t best_offset = 0;
  bool best_fits = false;
};

// Calls f(word, letters before it) for each word of a paragraph's flow text (a word may be made
// of runs in other type), its letters counted as the marks count them.
template <typename F>
void each_word(std::string_view text, const F& f) {
  std::size_t counted_to = 0;
  std::uint64_t letters = 0;
  for (const ByteRange& word : word_ranges(text)) {
    letters += mark_letters(text.substr(counted_to, word.first - counted_to));
    counted_to = word.first;
    f(word, letters);
  }
}

// The words of the paragraph against the words looked for.
void consider_words(std::string_view text, std::vector<Target>& targets) {
  each_word(text, [&](const ByteRange& word, std::uint64_t letters) {
    const std::string_view w = text.substr(word.first, word.second - word.first);
    if (w.find("\xC2\xAD") != std::string_view::npos) return;  // the author's breaks apply
    const std::uint64_t n = char_count(w);
    for (Target& t : targets) {
      if (n <= t.fragment_letters || !w.starts_with(t.fragment)) continue;
      const auto apart = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; };
      const std::uint64_t distance = std::min(apart(letters, t.offset), apart(letters + t.offset_past, t.offset));
      if (distance >= t.best_distance) continue;
      t.best_distance = distance;
      t.best_offset = letters;
      // A word that takes more than half the justified line it was broken in is left to the
      // engine to break: set whole, it would leave the line before it gaping. A ragged line is
      // only left shorter; there the word has to fit a line, with room for its letters being
      // wider than the line's spaces.
      t.best_fits = t.line_characters == 0 ||
                    (t.ragged ? 4 * n <= 3 * t.line_characters : 2 * n <= t.line_characters);
    }
  });
}

}  // namespace

std::uint64_t mark_letters(std::string_view text) {
  std::uint64_t n = 0;
  for (const base::unicode::Utf8Char c : base::unicode::Utf8Chars(text)) n += is_word_letter(c.code_point);
  return n;
}

bool open_marked_paragraph(MainWriter& w, const std::vector<Inline>& prepared) {
  // Only the paragraphs of section bodies: a display page's text never ends a page of prose.
  if (!w.paragraph_marks || !w.current_block || w.paragraph || w.in_long_paragraph) return false;
  MarkedParagraph paragraph;
  paragraph.number = w.next_paragraph++;
  w.out.append("#metadata(");
  w.out.append(std::to_string(paragraph.number));
  w.out.append(")<");
  w.out.append(kParagraphLabel);
  w.out.push_back('>');

  std::vector<Target> targets;
  for (const PageEndWord& ending : w.protected_endings) {
    if (!ending.place || ending.place->paragraph != paragraph.number || ending.letters == 0) continue;
    if (ending.letters > char_count(ending.context)) continue;
    // Beside a picture the walk may meet the picture's caption between the mark and the word.
    const std::uint64_t past = w.in_wrapped_text ? w.wrap_caption_letters : 0;
    targets.push_back(Target{last_characters(ending.context, ending.letters), ending.letters,
                             ending.place->letters_before, past, ending.place->line_characters,
                             ending.place->ragged});
  }
  if (!targets.empty()) {
    consider_words(paragraph_flow(prepared, false).text, targets);
    for (const Target& t : targets) {
      if (t.best_distance <= kPlaceSlack && t.best_fits) paragraph.kept.push_back(t.best_offset);
    }
    std::sort(paragraph.kept.begin(), paragraph.kept.end());
  }
  w.paragraph = std::move(paragraph);
  return true;
}

void close_marked_paragraph(MainWriter& w) { w.paragraph.reset(); }

bool add_kept_words(const MainWriter& w, std::string_view flow, std::vector<ByteRange>& ranges) {
  if (!w.paragraph || w.paragraph->kept.empty()) return false;
  const std::vector<std::uint64_t>& kept = w.paragraph->kept;
  bool added = false;
  each_word(flow, [&](const ByteRange& word, std::uint64_t letters) {
    if (!std::binary_search(kept.begin(), kept.end(), letters)) return;
    ranges.push_back(word);
    added = true;
  });
  return added;
}

}  // namespace marrowleaf::typeset
