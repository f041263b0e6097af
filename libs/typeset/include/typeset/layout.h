// Layout inspection: read-only views of a compiled book's pages. The lines of a page, the word
// a page ends on when it ends on a hyphen, runs of hyphenated lines, table text that runs over
// its neighbour, and the trim of each page against which positions are measured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "typeset/engine_document.h"
#include "typeset/marks.h"
#include "typeset/page_end_word.h"
#include "typeset/page_setup.h"

namespace marrowleaf::typeset {

// One text run of a page, in points on the page (y is the baseline).
struct TextItem {
  std::string text;
  double y = 0;
  double x_start = 0;
  double x_end = 0;
  double size = 0;
  bool in_table = false;
  double space_width = 0;  // the widest word space over the font's own; a line: of its runs
  bool operator==(const TextItem&) const = default;
};

// One or more text items joined into a line; the same fields.
using TextLine = TextItem;

// Where a run of text in columns stands: from its start mark (the top of its block) to the foot
// of its block's last page.
using ColumnsSpan = MarkSpan;

// The text items and lines (without a gap limit) of the pages read so far, the top of their
// notes (+inf for a page without; see notes_top) and the document's columns runs.
struct PageTextCache {
  std::vector<std::optional<std::vector<TextItem>>> items;
  std::vector<std::optional<std::vector<TextLine>>> lines;
  std::vector<std::optional<double>> notes_tops;
  std::optional<bool> any_notes;  // whether a note starts anywhere in the document
  std::optional<std::vector<ColumnsSpan>> columns;
};

// What the views read of a typesetting result: the document, its table spans and the page
// setup it was typeset with (none: no geometry, pages inspected without a text band). The views
// that take one input share what they read of its pages (one thread at a time).
struct LayoutInput {
  const Document& document;
  const std::vector<TableSpan>& tables;
  const std::optional<PageSetup>& setup;
  std::shared_ptr<PageTextCache> texts = std::make_shared<PageTextCache>();
};

inline constexpr double kMmPerPt = 25.4 / 72.0;
inline double mm_to_pt(double mm) { return mm / 0.35277777777777775; }

// The trim of a page on the laid-out page, in points. A page as large as the setup's trim is
// its own trim; a page as large as the trim and its bleeds has its trim inside the bleeds (top
// and the left bleed of that side). Without a setup, or for any other size, the page is the
// trim.
PageBox page_trim(const Document& document, std::size_t page, const std::optional<PageSetup>& setup);

// The part of a page that holds its body text, from the top margin down to the bottom margin
// with a point to spare each way, on the laid-out page; without a setup, the whole page.
struct TextBand {
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  bool holds(double y) const { return low <= y && y <= high; }
};
TextBand text_band(const LayoutInput& input, std::size_t page);

// The label of the frames of footnote entries (every piece of an entry, on each page it runs on).
inline constexpr std::string_view kNoteLabel = "vellar-note";
// The top of the notes in a page's walk: the highest frame labelled as a footnote entry; +inf when
// the page has none.
double notes_top_in(const std::vector<WalkItem>& items);
// The top of a page's notes (+inf without notes), read once per input.
double notes_top(const LayoutInput& input, std::size_t page);
// The part of the text band that holds the body: on a page with notes it ends above them, so that
// the page's last body line is the one above the notes, not the notes' last line.
TextBand body_band(const LayoutInput& input, std::size_t page);

// The page's text runs in frame order, not in a table.
std::vector<TextItem> collect_text_items(const Document& document, std::size_t page);

// Reads what the views that look at every page read of each (its text items and lines, its
// notes' top) into the input's cache, the pages on several threads: a long book's pages take a
// tenth of a second and more to read one after the other.
void read_all_pages(const LayoutInput& input);

// The page's lines; nullopt when there is no such page.
std::optional<std::vector<TextLine>> page_lines(const LayoutInput& input, std::size_t page, double gap_limit);

// The blocks of text in columns, in document order: each start mark (of a run, or of the text
// before a paragraph of a run that goes on to the next column with its note) with the first foot
// mark of the same run below it (a block without both is left out).
std::vector<ColumnsSpan> columns_spans(const Document& document);

// Whether the lines of a table count as the page's last line.
enum class TableLines { Count, Skip };
// The line the page's text ends on: its last line that is not blank and stands in the body band
// (a table's line only with TableLines::Count); none when there is none. Where that line stands
// in a run of columns, the text ends in the last column it was set in, which need not reach as
// low as the others: the line is the last of that column, joined of that column's runs alone.
std::optional<TextLine> last_body_line(const LayoutInput& input, std::size_t page,
                                       TableLines tables = TableLines::Count);
// Whether the text the page ends in is set ragged: the body lines with word spaces (of the columns
// run the page's text ends in, where it ends in one) all keep them at the font's own width.
// Justification stretches or shrinks the spaces of every line but a paragraph's last.
bool ends_ragged(const LayoutInput& input, std::size_t page);
std::optional<PageEndWord> page_end_word(const LayoutInput& input, std::size_t page);
// One per page whose page end word is not none, in page order.
std::vector<PageEndWord> page_end_words(const LayoutInput& input);
std::vector<std::uint64_t> pages_ending_on_hyphen(const LayoutInput& input);
// (page index, longest run) of the pages with four or more hyphenated lines in a row.
std::vector<std::pair<std::uint64_t, std::uint64_t>> hyphen_run_pages(const LayoutInput& input);
std::vector<std::uint64_t> table_overlap_pages(const LayoutInput& input);

// The elements of a label query that have a position, each with its page index.
std::vector<LocatedElement> located_elements(const std::vector<LabelHit>& hits);

// True when a text ends on a soft hyphen: without its trailing white space it is at least two
// bytes long and its last character is U+00AD.
bool ends_on_hyphen(std::string_view text);

}  // namespace marrowleaf::typeset
