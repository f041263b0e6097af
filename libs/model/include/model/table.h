// The table grid: a stored table, however irregular, laid out on a regular rectangle in which
// every slot is covered by exactly one cell; and the normalisation that stores a table in the
// shape of its grid.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/block.h"

namespace marrowleaf::model {

// A grid never has more than this many slots (rows × columns): a table that declares more
// columns than fit beside its rows is laid out on fewer columns, the cells past the last one
// merged into their row's last placed cell. No real book comes near it.
inline constexpr std::uint64_t kGridCellBudget = 1'000'000;

// One cell of a grid.
struct GridCell {
  // The stored cell it stands for (stored row, index within that row); none for a filler.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> source{};
  // What the cell shows: the source cell's content first (also when empty), then the non-empty
  // content of each cell merged into it. Each points at a cell's `content` inside the table the
  // grid was computed from (never null); the grid copies no runs.
  std::vector<const std::vector<Inline>*> fragments{};
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::uint64_t rowspan = 1;
  std::uint64_t colspan = 1;
  Align align = Align::Left;
};

// The layout of one table. Lifetime: the fragments point into the table the grid was computed
// from, so that table must outlive the grid and stay unchanged while the grid is used.
struct TableGrid {
  std::vector<Align> column_aligns{};  // one per grid column
  std::vector<GridCell> cells{};       // sorted by row, then column
  std::uint64_t column_count = 0;
  std::uint64_t row_count = 0;  // always the number of stored rows
  std::uint64_t header_rows = 0;
};

// Never fails. The table must outlive the grid (see TableGrid); a temporary is refused.
TableGrid table_grid(const Table& table);
TableGrid table_grid(const Table&& table) = delete;

// The cell's running text (copies of runs): the fragments that show something, one line break
// between two of them. Empty for a filler.
std::vector<Inline> cell_content(const GridCell& cell);

// True when no fragment shows anything (white space only, or nothing), exactly when
// cell_content is empty.
bool cell_is_blank(const GridCell& cell);

// A new table stored in the shape of the given table's grid; normalising again changes nothing.
Table normalize_table(const Table& table);

// The normalised table of these columns and rows, without caption or extra keys.
Table new_table(std::vector<TableColumn> columns, std::uint32_t header_rows,
                std::vector<std::vector<TableCell>> rows);

// The table with its caption replaced.
Table set_table_caption(Table table, std::vector<Inline> caption);

}  // namespace marrowleaf::model
