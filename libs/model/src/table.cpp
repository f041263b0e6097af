// The grid layout of stored tables (two arrays of one entry per column as working state, rows
// laid out in order, placed cells never moved), cell text and normalisation.
#include "model/table.h"

#include <algorithm>
#include <limits>

#include "base/unicode.h"

namespace marrowleaf::model {

namespace {

constexpr std::uint64_t kMaxUndeclaredColumns = 64;
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

std::uint64_t column_count_of(const Table& table) {
  const std::uint64_t declared = table.columns.size();
  if (declared > 0) return declared;
  std::uint64_t widest = 0;
  for (const auto& row : table.rows) {
    std::uint64_t width = 0;
    for (const TableCell& cell : row) {
      width += std::max<std::uint64_t>(cell.colspan, 1);
      // Past 64 the exact width no longer matters; stopping also keeps the sum from overflowing.
      if (width >= kMaxUndeclaredColumns) break;
    }
    widest = std::max(widest, width);
    if (widest >= kMaxUndeclaredColumns) break;
  }
  return widest == 0 ? 1 : std::min(widest, kMaxUndeclaredColumns);
}

// Lays out the rows one after the other.
class Layout {
 public:
  Layout(const Table& table, TableGrid& grid)
      : table_(table), grid_(grid), free_from_(grid.column_count, 0), owner_(grid.column_count, 0) {}

  void run() {
    for (std::uint64_t r = 0; r < grid_.row_count; ++r) {
      end_cells_covering_row(r);
      place_row(r);
      fill_row(r);
    }
  }

 private:
  bool free(std::uint64_t r, std::uint64_t c) const { return free_from_[c] <= r; }

  // A row wholly covered from above would have no cell of its own: every cell reaching into it
  // ends in the row before.
  void end_cells_covering_row(std::uint64_t r) {
    const std::uint64_t columns = grid_.column_count;
    for (std::uint64_t c = 0; c < columns; ++c) {
      if (free(r, c)) return;
    }
    for (std::uint64_t c = 0; c < columns;) {
      GridCell& o = grid_.cells[owner_[c]];
      o.rowspan = r - o.row;
      for (std::uint64_t k = o.column; k < o.column + o.colspan; ++k) free_from_[k] = r;
      c = o.column + o.colspan;
    }
  }

  void place_row(std::uint64_t r) {
    const std::uint64_t columns = grid_.column_count;
    const std::uint64_t rows = grid_.row_count;
    const auto& stored = table_.rows[r];
    std::uint64_t next = 0;
    std::uint64_t last = kNone;
    for (std::uint64_t i = 0; i < stored.size(); ++i) {
      const TableCell& cell = stored[i];
      std::uint64_t c = next;
      while (c < columns && !free(r, c)) ++c;
      if (c >= columns) {
        // Merged: its text joins the last placed cell; spans, alignment and extra keys stay
        // behind in the stored table. Every later cell of the row is merged too.
        if (!cell.content.empty() && last != kNone) grid_.cells[last].fragments.push_back(&cell.content);
        next = columns;
        continue;
      }
      std::uint64_t colspan = 1;
      if (cell.colspan >= 2) {
        while (colspan < cell.colspan && c + colspan < columns && free(r, c + colspan)) ++colspan;
      }
      std::uint64_t rowspan = std::max<std::uint64_t>(cell.rowspan, 1);
      rowspan = std::min(rowspan, rows - r);
      if (r < grid_.header_rows) rowspan = std::min(rowspan, grid_.header_rows - r);
      const std::uint64_t index = grid_.cells.size();
      for (std::uint64_t k = c; k < c + colspan; ++k) {
        free_from_[k] = r + rowspan;
        owner_[k] = index;
      }
      GridCell placed;
      placed.source = std::make_pair(r, i);
      placed.fragments.push_back(&cell.content);
      placed.row = r;
      placed.column = c;
      placed.rowspan = rowspan;
      placed.colspan = colspan;
      placed.align = cell.align.value_or(grid_.column_aligns[c]);
      grid_.cells.push_back(std::move(placed));
      next = c + colspan;
      last = index;
    }
  }

  void fill_row(std::uint64_t r) {
    for (std::uint64_t c = 0; c < grid_.column_count; ++c) {
      if (!free(r, c)) continue;
      free_from_[c] = r + 1;
      owner_[c] = grid_.cells.size();
      GridCell filler;
      filler.row = r;
      filler.column = c;
      filler.align = grid_.column_aligns[c];
      grid_.cells.push_back(std::move(filler));
    }
  }

  const Table& table_;
  TableGrid& grid_;
  std::vector<std::uint64_t> free_from_;
  std::vector<std::uint64_t> owner_;
};

// A fragment counts when it shows text other than white space, or holds a footnote.
bool fragment_counts(const std::vector<Inline>* fragment) {
  if (fragment->empty()) return false;
  if (std::any_of(fragment->begin(), fragment->end(), [](const Inline& run) { return contains_footnote(run); })) {
    return true;
  }
  return !base::unicode::trim_white_space(plain_text(*fragment)).empty();
}

}  // namespace

TableGrid table_grid(const Table& table) {
  TableGrid grid;
  const std::uint64_t rows = table.rows.size();
  if (table.columns.empty() && rows == 0) return grid;
  std::uint64_t columns = column_count_of(table);
  // Declared columns have no limit of their own; the product of columns and rows has.
  if (rows > 0 && columns > kGridCellBudget / rows) columns = std::max<std::uint64_t>(kGridCellBudget / rows, 1);
  grid.column_count = columns;
  grid.row_count = rows;
  grid.header_rows = std::min<std::uint64_t>(table.header_rows, rows);
  grid.column_aligns.reserve(columns);
  for (std::uint64_t c = 0; c < columns; ++c) {
    grid.column_aligns.push_back(c < table.columns.size() ? table.columns[c].align : Align::Left);
  }
  if (rows == 0) return grid;
  Layout(table, grid).run();
  std::sort(grid.cells.begin(), grid.cells.end(), [](const GridCell& a, const GridCell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return grid;
}

std::vector<Inline> cell_content(const GridCell& cell) {
  std::vector<Inline> out;
  bool any = false;
  for (const std::vector<Inline>* fragment : cell.fragments) {
    if (!fragment_counts(fragment)) continue;
    if (any) out.emplace_back(Inline::LineBreak{});
    out.insert(out.end(), fragment->begin(), fragment->end());
    any = true;
  }
  return out;
}

bool cell_is_blank(const GridCell& cell) {
  return std::none_of(cell.fragments.begin(), cell.fragments.end(), fragment_counts);
}

Table normalize_table(const Table& table) {
  const TableGrid grid = table_grid(table);
  Table out;
  out.columns = table.columns;
  out.columns.resize(grid.column_count);
  out.header_rows = static_cast<std::uint32_t>(grid.header_rows);
  out.rows.resize(grid.row_count);
  constexpr std::uint64_t kMaxSpan = std::numeric_limits<std::uint32_t>::max();
  for (const GridCell& g : grid.cells) {
    TableCell cell;
    if (g.source) {
      const TableCell& stored = table.rows[g.source->first][g.source->second];
      cell.align = stored.align;
      cell.extra = stored.extra;
    }
    cell.content = cell_content(g);
    cell.colspan = static_cast<std::uint32_t>(std::min(g.colspan, kMaxSpan));
    cell.rowspan = static_cast<std::uint32_t>(std::min(g.rowspan, kMaxSpan));
    out.rows[g.row].push_back(std::move(cell));
  }
  out.caption = table.caption;
  out.extra = table.extra;
  return out;
}

Table new_table(std::vector<TableColumn> columns, std::uint32_t header_rows,
                std::vector<std::vector<TableCell>> rows) {
  Table table;
  table.columns = std::move(columns);
  table.header_rows = header_rows;
  table.rows = std::move(rows);
  return normalize_table(table);
}

Table set_table_caption(Table table, std::vector<Inline> caption) {
  table.caption = std::move(caption);
  return table;
}

}  // namespace marrowleaf::model
