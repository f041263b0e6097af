// Finding where a page-end word stands: walk back in frame order from the page's last line to
// the paragraph mark before it, counting the letters on the way.
#include "run/page_end_places.h"

#include <charconv>
#include <cmath>

#include "generate/paragraph_marks.h"
#include "generate/runs.h"

namespace marrowleaf::typeset {

namespace {

// A paragraph that runs on over more pages than this before its page-end word is not followed
// back: the walk would cost more than the one word is worth.
constexpr std::size_t kPagesBack = 8;

std::optional<std::uint64_t> mark_number(std::string_view json) {
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(json.data(), json.data() + json.size(), n);
  if (ec != std::errc() || ptr != json.data() + json.size()) return std::nullopt;
  return n;
}

std::vector<WalkItem> marked_walk(const Document& document, std::size_t page) {
  Document::WalkParts parts;
  parts.picture_hashes = false;
  parts.glyph_boxes = false;
  const std::string label(kParagraphLabel);
  parts.tag_label = label.c_str();
  return document.walk(page, parts);
}

// The paragraph number and the letters from its mark to the end of `last` (inclusive) on
// `page`, walking back over earlier pages as needed.
std::optional<std::pair<std::uint64_t, std::uint64_t>> paragraph_before(const LayoutInput& input, std::size_t page,
                                                                        const TextLine& last) {
  std::uint64_t letters = 0;
  for (std::size_t back = 0; back <= kPagesBack && back <= page; ++back) {
    const std::size_t p = page - back;
    const std::vector<WalkItem> items = marked_walk(input.document, p);
    // The body above the notes: the notes follow it in frame order and are no part of its words.
    const TextBand band = body_band(input, p);
    std::size_t end = items.size();
    if (back == 0) {
      // The line's last run in frame order: in columns, the other columns' lines at its height
      // stand beside it.
      end = 0;
      for (std::size_t i = items.size(); i-- > 0;) {
        const WalkItem& item = items[i];
        const double width = std::isfinite(item.width) ? item.width : 0;
        const bool on_line = std::abs(item.y - last.y) < 0.5 && item.x >= last.x_start - 0.5 &&
                             item.x + width <= last.x_end + 0.5;
        if (item.kind == WalkKind::Text && band.holds(item.y) && on_line) {
          end = i + 1;
          break;
        }
      }
      if (end == 0) return std::nullopt;
    }
    for (std::size_t i = end; i-- > 0;) {
      const WalkItem& item = items[i];
      if (item.kind == WalkKind::Tag) {
        if (item.label != kParagraphLabel) continue;
        auto number = mark_number(item.text);
        if (!number) return std::nullopt;
        return std::pair{*number, letters};
      }
      if (item.kind == WalkKind::Text && band.holds(item.y)) letters += mark_letters(item.text);
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<PageEndWord> placed_page_end_words(const LayoutInput& input) {
  std::vector<PageEndWord> out;
  for (std::size_t page = 0; page < input.document.page_count(); ++page) {
    std::optional<PageEndWord> word = page_end_word(input, page);
    if (!word) continue;
    const std::optional<TextLine> last = last_body_line(input, page);
    if (!last) continue;
    const auto found = paragraph_before(input, page, *last);
    if (!found || found->second < word->letters) continue;
    word->place = WordPlace{found->first, found->second - word->letters, gen::char_count(last->text),
                            ends_ragged(input, page)};
    out.push_back(std::move(*word));
  }
  return out;
}

}  // namespace marrowleaf::typeset
