/*
 * Checks how irregular tables are laid out on a grid, which content a grid cell yields, and how a
 * table is rewritten to match its grid. Small builders make the tables, table_grid lays them out,
 * and describe turns the result into strings, so a case can list its expected cells as plain text.
 * Rules that do not depend on the case sit in expect_invariants, which runs on the hand-written
 * tables and on pseudo-random ones. Grid cells hold pointers to cell content, so the tests keep
 * each table in a variable while they read its grid.
 */
#include "model/table.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace marrowleaf::model {
namespace {

Inline table_text(std::string s) { return Inline(Inline::Text{std::move(s)}); }

// Spans are stored as given, also 0 or far too large ones, because the layout has to cope with
// them. Without an alignment the cell leaves the choice to its column.
TableCell cell(std::string s, std::uint32_t rowspan = 1, std::uint32_t colspan = 1,
               std::optional<Align> align = std::nullopt) {
  TableCell c;
  // An empty string gives a cell with no content at all, not one holding an empty text, so "" and
  // " " are different inputs.
  if (!s.empty()) c.content.push_back(table_text(std::move(s)));
  c.rowspan = rowspan;
  c.colspan = colspan;
  c.align = align;
  return c;
}

std::vector<TableColumn> columns(std::vector<Align> aligns) {
  std::vector<TableColumn> out;
  for (Align a : aligns) out.push_back(TableColumn{a, {}});
  return out;
}

// Nothing is checked or clamped here: rows may differ in length, and header_rows may exceed the
// number of rows.
Table table(std::vector<TableColumn> cols, std::vector<std::vector<TableCell>> rows,
            std::uint32_t header_rows = 0) {
  Table t;
  t.columns = std::move(cols);
  t.rows = std::move(rows);
  t.header_rows = header_rows;
  return t;
}

char align_letter(Align a) { return a == Align::Left ? 'L' : a == Align::Center ? 'C' : 'R'; }

// One grid cell as "r,c rs x cs A [frag|frag]", "src r.i" or "filler".
std::string describe(const GridCell& g) {
  std::string frags;
  for (const auto* f : g.fragments) {
    // The bar makes merged cells visible. In the surplus case "B|C|E" shows that the empty cell
    // between C and E left no fragment; with one, the text would read "B|C||E".
    if (!frags.empty()) frags += "|";
    frags += plain_text(*f);
  }
  // The source is the row and the index within that row of the input table, not a grid column. A
  // cell pushed right by a rowspan can stand at "1,1" and still read "src 1.0".
  std::string source = g.source ? fmt::format("src {}.{}", g.source->first, g.source->second) : "filler";
  return fmt::format("{},{} {}x{} {} [{}] {}", g.row, g.column, g.rowspan, g.colspan,
                     align_letter(g.align), frags, source);
}

std::vector<std::string> describe(const TableGrid& grid) {
  std::vector<std::string> out;
  for (const GridCell& g : grid.cells) out.push_back(describe(g));
  return out;
}

// The invariants every grid keeps, whatever its table.
void expect_invariants(const TableGrid& grid) {
  // The ASSERT checks leave this function at once when they fail, which keeps the indexing of
  // covered below within its bounds. The caller itself goes on.
  ASSERT_EQ(grid.column_aligns.size(), grid.column_count);
  ASSERT_LE(grid.header_rows, grid.row_count);
  // One counter for each slot, row by row: slot (r, c) is at r * column_count + c.
  std::vector<int> covered(grid.row_count * grid.column_count, 0);
  std::set<std::uint64_t> rows_started;
  for (std::size_t i = 0; i < grid.cells.size(); ++i) {
    const GridCell& g = grid.cells[i];
    ASSERT_GE(g.rowspan, 1u);
    ASSERT_GE(g.colspan, 1u);
    ASSERT_LE(g.row + g.rowspan, grid.row_count) << describe(g);
    ASSERT_LE(g.column + g.colspan, grid.column_count) << describe(g);
    // A cell that starts in the header must also end there, so no rowspan joins header and body.
    if (g.row < grid.header_rows) {
      EXPECT_LE(g.row + g.rowspan, grid.header_rows) << describe(g);
    }
    // Strictly rising positions, by row and then by column, also rule out two cells that start in
    // the same slot.
    if (i > 0) {
      const GridCell& p = grid.cells[i - 1];
      EXPECT_TRUE(p.row < g.row || (p.row == g.row && p.column < g.column)) << describe(g);
    }
    if (!g.source) {
      EXPECT_TRUE(g.fragments.empty());
    }
    rows_started.insert(g.row);
    for (std::uint64_t r = g.row; r < g.row + g.rowspan; ++r) {
      for (std::uint64_t c = g.column; c < g.column + g.colspan; ++c) ++covered[r * grid.column_count + c];
    }
  }
  // A count of 0 would be a hole in the grid, a count of 2 or more an overlap.
  for (int n : covered) EXPECT_EQ(n, 1);
  // Each g.row is below row_count by the checks above, so equal sizes mean that no row lacks a
  // cell starting in it. This is why a row wholly covered from above cuts the spans that cover it.
  EXPECT_EQ(rows_started.size(), grid.row_count);
}

// One table with its expected grid; columns, rows and header_rows are the results after clamping,
// and cells has the form that describe writes.
struct GridCase {
  const char* name;
  Table table;
  std::uint64_t columns, rows, header_rows;
  std::vector<std::string> cells;
};

TEST(TableGrid, LaysOutIrregularTables) {
  const Align L = Align::Left, C = Align::Center, R = Align::Right;
  // Without declared columns the count comes from the colspans of the widest row, leaving out
  // slots taken from above. With A (rowspan 2) and B over C and D there are 2 columns: A fills
  // column 0 of both rows, C moves to column 1, and D, with no slot left, merges into C as "C|D"
  // with source 1.0.
  const std::vector<GridCase> cases = {
      {"empty", table({}, {}), 0, 0, 0, {}},
      {"declared columns, no rows", table(columns({L, C, R}), {}), 3, 0, 0, {}},
      {"one row without cells", table({}, {{}}), 1, 1, 0, {"0,0 1x1 L [] filler"}},
      {"surplus cells merge, empty ones add nothing",
       table(columns({L, R}), {{cell("A"), cell("B"), cell("C"), cell(""), cell("E")}}), 2, 1, 0,
       {"0,0 1x1 L [A] src 0.0", "0,1 1x1 R [B|C|E] src 0.1"}},
      {"colspan stops at the edge", table(columns({L, L, L}), {{cell("A", 1, 5)}}), 3, 1, 0,
       {"0,0 1x3 L [A] src 0.0"}},
      {"spans of 0 act as 1", table(columns({L, L}), {{cell("A", 0, 0)}}), 2, 1, 0,
       {"0,0 1x1 L [A] src 0.0", "0,1 1x1 L [] filler"}},
      {"rowspan beside a short row", table({}, {{cell("A", 2), cell("B")}, {cell("C")}}), 2, 2, 0,
       {"0,0 2x1 L [A] src 0.0", "0,1 1x1 L [B] src 0.1", "1,1 1x1 L [C] src 1.0"}},
      {"header ends a rowspan", table({}, {{cell("A", 2), cell("B")}, {cell("C"), cell("D")}}, 1), 2, 2, 1,
       {"0,0 1x1 L [A] src 0.0", "0,1 1x1 L [B] src 0.1", "1,0 1x1 L [C] src 1.0", "1,1 1x1 L [D] src 1.1"}},
      {"rowspan pushes cells right and merges",
       table({}, {{cell("A", 2), cell("B")}, {cell("C"), cell("D")}}), 2, 2, 0,
       {"0,0 2x1 L [A] src 0.0", "0,1 1x1 L [B] src 0.1", "1,1 1x1 L [C|D] src 1.0"}},
      {"a row covered from above ends the spans",
       table(columns({L, L}), {{cell("A", 2), cell("B", 2)}, {}}), 2, 2, 0,
       {"0,0 1x1 L [A] src 0.0", "0,1 1x1 L [B] src 0.1", "1,0 1x1 L [] filler", "1,1 1x1 L [] filler"}},
      {"a row covered by one wide cell", table(columns({L, L}), {{cell("A", 3, 2)}, {cell("B")}, {}}), 2, 3, 0,
       {"0,0 1x2 L [A] src 0.0", "1,0 1x1 L [B] src 1.0", "1,1 1x1 L [] filler", "2,0 1x1 L [] filler",
        "2,1 1x1 L [] filler"}},
      {"below the header only the last row limits a rowspan",
       table({}, {{cell("X")}, {cell("A", 5), cell("B")}, {cell("C")}}, 1), 2, 3, 1,
       {"0,0 1x1 L [X] src 0.0", "0,1 1x1 L [] filler", "1,0 2x1 L [A] src 1.0", "1,1 1x1 L [B] src 1.1",
        "2,1 1x1 L [C] src 2.0"}},
      {"one column, long rowspan", table({}, {{cell("A", 9)}, {cell("B")}}), 1, 2, 0,
       {"0,0 1x1 L [A] src 0.0", "1,0 1x1 L [B] src 1.0"}},
      {"one declared column, long rowspan", table(columns({R}), {{cell("A", 9)}, {cell("B")}}), 1, 2, 0,
       {"0,0 1x1 R [A] src 0.0", "1,0 1x1 R [B] src 1.0"}},
      {"header rows beyond the rows", table({}, {{cell("A")}, {cell("B")}}, 5), 1, 2, 2,
       {"0,0 1x1 L [A] src 0.0", "1,0 1x1 L [B] src 1.0"}},
      {"colspan stops at a taken slot",
       table(columns({L, L, L}), {{cell("A"), cell("B", 2), cell("C")}, {cell("D", 1, 3)}}), 3, 2, 0,
       {"0,0 1x1 L [A] src 0.0", "0,1 2x1 L [B] src 0.1", "0,2 1x1 L [C] src 0.2", "1,0 1x1 L [D] src 1.0",
        "1,2 1x1 L [] filler"}},
      {"cells shift right past a rowspan",
       table(columns({L, L, L}), {{cell("A", 2), cell("B"), cell("C")}, {cell("D"), cell("E"), cell("F")}}), 3, 2,
       0,
       {"0,0 2x1 L [A] src 0.0", "0,1 1x1 L [B] src 0.1", "0,2 1x1 L [C] src 0.2", "1,1 1x1 L [D] src 1.0",
        "1,2 1x1 L [E|F] src 1.1"}},
      {"a short row gets a filler", table({}, {{cell("A")}, {cell("B"), cell("C")}}), 2, 2, 0,
       {"0,0 1x1 L [A] src 0.0", "0,1 1x1 L [] filler", "1,0 1x1 L [B] src 1.0", "1,1 1x1 L [C] src 1.1"}},
      {"own alignment wins over the column's", table(columns({R, C}), {{cell("A"), cell("B", 1, 1, L)}}), 2, 1, 0,
       {"0,0 1x1 R [A] src 0.0", "0,1 1x1 L [B] src 0.1"}},
      {"a filler takes its column's alignment", table(columns({C, R}), {{cell("A")}}), 2, 1, 0,
       {"0,0 1x1 C [A] src 0.0", "0,1 1x1 R [] filler"}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TableGrid grid = table_grid(c.table);
    EXPECT_EQ(grid.column_count, c.columns);
    EXPECT_EQ(grid.row_count, c.rows);
    EXPECT_EQ(grid.header_rows, c.header_rows);
    // Comparing the whole lists also fixes the order of the cells and the absence of further ones.
    EXPECT_EQ(describe(grid), c.cells);
    expect_invariants(grid);
  }
  // The alignments of the columns are compared on their own, since a grid without rows has no
  // cells to show them.
  const Table declared = table(columns({L, C, R}), {});
  EXPECT_EQ(table_grid(declared).column_aligns, (std::vector<Align>{L, C, R}));
  const Table undeclared = table({}, {{cell("A")}});
  EXPECT_EQ(table_grid(undeclared).column_aligns, std::vector<Align>{L});
}

TEST(TableGrid, ColumnLimits) {
  // Without declared columns at most 64; the cell at column 63 takes the 65th to 70th cells.
  std::vector<TableCell> seventy;
  for (int i = 1; i <= 70; ++i) seventy.push_back(cell(std::to_string(i)));
  const Table wide = table({}, {seventy});
  const TableGrid grid = table_grid(wide);
  EXPECT_EQ(grid.column_count, 64u);
  ASSERT_EQ(grid.cells.size(), 64u);
  // The source stays that of the cell placed there, the 64th with index 63; the six merged after
  // it add only their fragments.
  EXPECT_EQ(describe(grid.cells[63]), "0,63 1x1 L [64|65|66|67|68|69|70] src 0.63");

  // Declared columns have no limit of 64.
  std::vector<Align> hundred(100, Align::Center);
  const Table declared = table(columns(hundred), {{cell("A")}});
  const TableGrid g100 = table_grid(declared);
  EXPECT_EQ(g100.column_count, 100u);
  EXPECT_EQ(g100.cells.size(), 100u);
  EXPECT_EQ(g100.column_aligns, hundred);

  // Wide colspans add up without overflowing.
  const Table spans = table({}, {{cell("A", 1, 0xFFFFFFFF), cell("B", 1, 0xFFFFFFFF)}});
  EXPECT_EQ(table_grid(spans).column_count, 64u);
  // A is cut to all 64 columns, so B finds no free slot and merges into it.
  EXPECT_EQ(describe(table_grid(spans)), std::vector<std::string>{"0,0 1x64 L [A|B] src 0.0"});
}

TEST(TableGrid, StaysWithinTheCellBudget) {
  // 200,000 declared columns beside 50 rows would be 10,000,000 slots.
  Table huge;
  huge.columns.resize(200'000);
  // The first column is among those kept, so its alignment must survive the cut in columns.
  huge.columns[0].align = Align::Right;
  huge.rows.resize(50);
  huge.rows[0].push_back(cell("first"));
  for (int i = 0; i < 25'000; ++i) huge.rows[1].push_back(cell(std::to_string(i)));
  const TableGrid grid = table_grid(huge);
  EXPECT_EQ(grid.row_count, 50u);
  // The number of rows is kept and the columns give way, so that rows times columns stays within
  // the budget.
  EXPECT_EQ(grid.column_count, kGridCellBudget / 50);
  EXPECT_EQ(grid.cells.size(), kGridCellBudget);
  EXPECT_EQ(grid.column_aligns[0], Align::Right);
  // The cells past the last grid column are merged, not lost.
  const GridCell& last = grid.cells[grid.column_count + grid.column_count - 1];
  EXPECT_EQ(last.column, grid.column_count - 1);
  // The cells before the last column take one slot each and the rest land here. With 4 columns and
  // 10 cells it would be 10 - 4 + 1 = 7.
  EXPECT_EQ(last.fragments.size(), 25'000 - grid.column_count + 1);
  const Table normal = normalize_table(huge);
  EXPECT_EQ(normal.columns.size(), grid.column_count);
  // The reduced table must fit the budget as it stands, or a second pass would change it again.
  EXPECT_EQ(normalize_table(normal), normal);
}

TEST(CellContent, OnlyFragmentsThatCountLeaveText) {
  TableCell space = cell(" ");
  TableCell x = cell("x");
  TableCell a = cell("a");
  TableCell empty = cell("");
  TableCell b = cell("b");
  TableCell nbsp = cell("\u00A0\u202F");
  TableCell zero_width = cell("\u200B");
  TableCell note;
  note.content.push_back(Inline(Inline::Footnote{}));
  TableCell styled;
  // The line break and the tab sit inside an emphasis, so the test for white space has to look
  // into nested inlines.
  styled.content.push_back(Inline(Inline::Emphasis{{Inline(Inline::LineBreak{}), table_text("\t")}}));
  styled.content.push_back(Inline(Inline::Link{"https://example.org", {}}));

  // Stores the addresses of the contents, so the cells named above must outlive the cases.
  const auto grid_cell = [](std::vector<const TableCell*> parts) {
    GridCell g;
    // Having a source sets these cells apart from the filler case; the position itself plays no
    // part in the expected content.
    g.source = std::make_pair(0, 0);
    for (const TableCell* p : parts) g.fragments.push_back(&p->content);
    return g;
  };
  // Expected between two fragments that count, and only there: a, empty, b gives a single break,
  // and a blank fragment before or after text gives none.
  const Inline line_break{Inline::LineBreak{}};
  struct Case {
    const char* name;
    GridCell cell;
    std::vector<Inline> expected;
  };
  const Case cases[] = {
      {"white space before text", grid_cell({&space, &x}), {table_text("x")}},
      {"empty between two", grid_cell({&a, &empty, &b}), {table_text("a"), line_break, table_text("b")}},
      {"footnote alone counts", grid_cell({&note}), note.content},
      {"no-break spaces do not count", grid_cell({&nbsp}), {}},
      {"a zero-width space counts", grid_cell({&zero_width}), zero_width.content},
      {"line breaks, tabs and an empty link do not count", grid_cell({&styled, &x, &styled}), {table_text("x")}},
      {"filler", GridCell{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cell_content(c.cell), c.expected);
    // A cell is blank exactly when its content comes out empty, so the two functions must agree on
    // what counts.
    EXPECT_EQ(cell_is_blank(c.cell), c.expected.empty());
  }
}

TEST(NormalizeTable, StoresTheGridShape) {
  // Holes become empty cells; a table without columns gets left-aligned ones.
  const Table holes = table({}, {{cell("A")}, {cell("B"), cell("C")}});
  const Table expected_holes = table(columns({Align::Left, Align::Left}),
                                     {{cell("A"), cell("")}, {cell("B"), cell("C")}});
  EXPECT_EQ(normalize_table(holes), expected_holes);

  // The column's alignment is not written into a cell that has none.
  const Table aligned = table(columns({Align::Right, Align::Center}), {{cell("A"), cell("B", 1, 1, Align::Left)}});
  const Table normal = normalize_table(aligned);
  EXPECT_FALSE(normal.rows[0][0].align.has_value());
  EXPECT_EQ(normal.rows[0][1].align, Align::Left);

  // A merged cell gives its text; its alignment and extra keys are gone, the placed cell's stay.
  TableCell a = cell("x", 1, 1, Align::Right);
  a.extra["note"] = json::Value("kept");
  TableCell b = cell("y", 1, 1, Align::Center);
  b.extra["lost"] = json::Value(true);
  // One declared column for two cells, so b merges into a.
  Table merged = table(columns({Align::Left}), {{a, b}});
  merged.caption = std::vector<Inline>{table_text("Caption")};
  merged.extra["zeta"] = json::Value(1);
  const Table merged_normal = normalize_table(merged);
  ASSERT_EQ(merged_normal.rows.size(), 1u);
  ASSERT_EQ(merged_normal.rows[0].size(), 1u);
  const TableCell& only = merged_normal.rows[0][0];
  EXPECT_EQ(only.content, (std::vector<Inline>{table_text("x"), Inline(Inline::LineBreak{}), table_text("y")}));
  EXPECT_EQ(only.align, Align::Right);
  EXPECT_EQ(only.extra, a.extra);
  EXPECT_EQ(merged_normal.caption, merged.caption);
  EXPECT_EQ(merged_normal.extra, merged.extra);

  // Header rows beyond the rows are stored as the number of rows; white space becomes empty.
  const Table header = table({}, {{cell(" ")}, {cell("B", 0, 0)}}, 5);
  const Table header_normal = normalize_table(header);
  EXPECT_EQ(header_normal.header_rows, 2u);
  EXPECT_TRUE(header_normal.rows[0][0].content.empty());
  EXPECT_EQ(header_normal.rows[1][0].colspan, 1u);
  EXPECT_EQ(header_normal.rows[1][0].rowspan, 1u);

  // new_table normalises; set_table_caption replaces the caption only.
  const Table built = new_table(columns({Align::Center}), 3, {{cell("A"), cell("B")}});
  EXPECT_EQ(built, normalize_table(table(columns({Align::Center}), {{cell("A"), cell("B")}}, 3)));
  EXPECT_EQ(built.header_rows, 1u);
  EXPECT_FALSE(built.caption.has_value());
  const Table captioned = set_table_caption(built, {table_text("New")});
  EXPECT_EQ(captioned.caption, std::vector<Inline>{table_text("New")});
  EXPECT_EQ(captioned.rows, built.rows);
  // An empty caption is stored as a present, empty list, which differs from having no caption.
  EXPECT_EQ(set_table_caption(captioned, {}).caption, std::vector<Inline>{});
}

// Irregular tables from a fixed pseudo-random sequence.
class TableMaker {
 public:
  Table make() {
    Table t;
    // From 0 to 3 columns; 0 leaves the count to the rows.
    const auto columns = pick(4);
    for (std::uint32_t c = 0; c < columns; ++c) t.columns.push_back(TableColumn{static_cast<Align>(pick(3)), {}});
    // Drawn independently of the number of rows, so it can exceed it, as with 3 header rows over 1
    // row.
    t.header_rows = pick(4);
    const auto rows = pick(6);
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::vector<TableCell> row;
      const auto cells = pick(6);
      for (std::uint32_t i = 0; i < cells; ++i) {
        const auto kind = pick(5);
        // One value in five gives an empty cell, one a blank cell and three a label of row and
        // index, such as c23 for row 2, index 3. Spans run from 0 to 3, so they include zeros and
        // overlong ones.
        TableCell c = cell(kind == 0 ? "" : kind == 1 ? " " : fmt::format("c{}", r * 10 + i), pick(4), pick(4));
        if (pick(3) == 0) c.align = static_cast<Align>(pick(3));
        row.push_back(std::move(c));
      }
      t.rows.push_back(std::move(row));
    }
    return t;
  }

 private:
  // Gives a number from 0 to n - 1; n must not be 0.
  std::uint32_t pick(std::uint32_t n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so the upper 31 are used.
    return static_cast<std::uint32_t>((state_ >> 33) % n);
  }
  // The fixed seed lets a failure be found again by the loop index in its trace.
  std::uint64_t state_ = 42;
};

TEST(NormalizeTable, IsIdempotentAndPlacesEveryCellWhereItsGridCellIs) {
  TableMaker maker;
  for (int i = 0; i < 2000; ++i) {
    const Table t = maker.make();
    SCOPED_TRACE(i);
    expect_invariants(table_grid(t));
    const Table once = normalize_table(t);
    ASSERT_EQ(normalize_table(once), once);
    const TableGrid grid = table_grid(once);
    expect_invariants(grid);
    std::size_t stored = 0;
    for (const auto& row : once.rows) stored += row.size();
    // Equal counts, with a source and one fragment for each grid cell below, mean that a
    // normalised table needs no fillers and no merging.
    ASSERT_EQ(grid.cells.size(), stored);
    for (const GridCell& g : grid.cells) {
      ASSERT_TRUE(g.source.has_value());
      ASSERT_EQ(g.fragments.size(), 1u);
      const TableCell& c = once.rows[g.source->first][g.source->second];
      // Only the row can be compared directly: the second part of the source is an index within
      // the row, which falls behind the grid column after a colspan or beside a rowspan from
      // above.
      EXPECT_EQ(g.row, g.source->first);
      // The stored spans are already cut to fit, so the layout must take them over unchanged.
      EXPECT_EQ(g.rowspan, c.rowspan);
      EXPECT_EQ(g.colspan, c.colspan);
    }
  }
}

}  // namespace
}  // namespace marrowleaf::model
