// Tables as grid cells of the theme's table-block, with the rows and tables that must stay
// whole on a page, and lists whose items hold further blocks.
#include <algorithm>

#include "blocks.h"
#include "runs.h"
#include "model/table.h"
#include "typeset/inline_markup.h"
#include "typeset/literals.h"

namespace marrowleaf::typeset {

using gen::char_count;
using gen::children_of;

namespace {

constexpr std::uint64_t kCellCharacterLimit = 600;
constexpr std::uint64_t kGroupRowLimit = 4;
constexpr std::uint64_t kWholeTableBodyRows = 6;

std::string_view align_name(model::Align a) { return model::kAlignNames[static_cast<std::size_t>(a)]; }

}  // namespace

bool write_table(MainWriter& w, const model::Table& table, bool follows) {
  const model::TableGrid grid = model::table_grid(table);
  const bool has_caption = table.caption && !table.caption->empty();
  const bool blank = std::all_of(grid.cells.begin(), grid.cells.end(), [](const model::GridCell& c) { return model::cell_is_blank(c); });
  if (grid.column_count == 0 || grid.row_count == 0 || (!has_caption && blank)) return false;

  std::vector<std::vector<model::Inline>> contents;
  contents.reserve(grid.cells.size());
  for (const auto& cell : grid.cells) contents.push_back(model::cell_content(cell));

  // Rows tied together by row spans stay on one page, unless a group is too tall or holds a
  // very long cell; the table as a whole only when every group may stay whole.
  bool whole = true;
  std::vector<bool> marked(grid.row_count, false);
  std::size_t i = 0;
  while (i < grid.cells.size()) {
    const std::uint64_t start = grid.cells[i].row;
    std::uint64_t end = start + grid.cells[i].rowspan;
    std::size_t j = i;
    bool long_cell = false;
    while (j < grid.cells.size() && grid.cells[j].row < end) {
      end = std::max(end, grid.cells[j].row + grid.cells[j].rowspan);
      long_cell = long_cell || char_count(model::plain_text(contents[j])) > kCellCharacterLimit;
      ++j;
    }
    if (long_cell || end - start > kGroupRowLimit) {
      whole = false;
    } else {
      for (std::uint64_t r = start; r < end && r < grid.row_count; ++r) marked[r] = true;
    }
    i = j;
  }

  w.out.append("#table-block(");
  if (follows) w.out.append("follows: true, ");
  w.out.append("align: ");
  std::vector<std::string> aligns;
  for (model::Align a : grid.column_aligns) aligns.emplace_back(align_name(a));
  w.out.append(typst_array(aligns));
  if (grid.header_rows != 0) w.out.append(", header-rows: " + std::to_string(grid.header_rows));
  if (has_caption) {
    w.out.append(", caption: [");
    model::QuoteState state;
    write_inlines(w, *table.caption, state);
    w.out.push_back(']');
  }
  if (whole && grid.row_count - grid.header_rows <= kWholeTableBodyRows) w.out.append(", breakable: false");
  if (w.container_depth != 0) w.out.append(", nested: true");
  // The cells as one array, each followed by a comma, so that a single cell is an array too.
  w.out.append(", cells: (");
  for (std::size_t c = 0; c < grid.cells.size(); ++c) {
    const model::GridCell& cell = grid.cells[c];
    w.out.append("\n  table.cell(x: " + std::to_string(cell.column) + ", y: " + std::to_string(cell.row));
    if (cell.colspan >= 2) w.out.append(", colspan: " + std::to_string(cell.colspan));
    if (cell.rowspan >= 2) w.out.append(", rowspan: " + std::to_string(cell.rowspan));
    if (cell.column >= grid.column_aligns.size() || grid.column_aligns[cell.column] != cell.align) {
      w.out.append(", align: ");
      w.out.append(align_name(cell.align));
    }
    if (cell.row < marked.size() && marked[cell.row]) w.out.append(", breakable: false");
    w.out.append(")[");
    w.follows_display = false;
    model::QuoteState state;
    write_inlines(w, contents[c], state);
    w.out.append("],");
  }
  w.out.append("\n))\n\n");
  w.follows_display = true;
  return true;
}

void write_list(MainWriter& w, const model::Block::List& list, bool follows) {
  const bool nested = w.list_depth != 0;
  w.out.append("#list-block(ordered: ");
  w.out.append(list.ordered ? "true" : "false");
  w.out.append(", nested: ");
  w.out.append(nested ? "true" : "false");
  w.out.append(", ");
  if (!nested && follows) w.out.append("follows: true, ");
  ++w.list_depth;
  ++w.container_depth;
  for (const auto& item : list.items) {
    w.out.push_back('[');
    w.follows_display = false;
    for (const auto& block : item) write_block(w, block);
    w.out.append("], ");
  }
  --w.list_depth;
  --w.container_depth;
  w.out.append(")\n\n");
  w.follows_display = !nested;
}

}  // namespace marrowleaf::typeset
