// The end of an outermost table: its rows and cells read from the story items, merges and
// spans applied within the table's grid and 64 columns, and the table kept as a table item, left
// as paragraphs or dropped, with at most one warning.
#include "docx/story_state.h"

#include <algorithm>

#include "docx/inline_runs.h"
#include "table_columns.h"
#include "unicode_text.h"

namespace marrowleaf::import::docx {

namespace {

// Beyond white space this takes in control characters, the byte order mark and the zero-width
// space, which leave nothing to see on the page.
bool invisible(char32_t c) {
  return text::is_white_space(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFEFF || c == 0x200B;
}

// Brings a signed value from the document into 0 to kMaxTableColumns, so that the column sums
// built on it stay small and cannot overflow.
std::uint64_t capped(std::int64_t v) {
  if (v <= 0) return 0;
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(v), kMaxTableColumns);
}

// A cell between reading and output. The column and span here are the final ones, set once the
// row's widths are worked out; props keeps what the document declared.
struct Cell {
  std::vector<RunItem> content;
  CellProperties props;
  Alignment alignment = Alignment::Start;
  std::uint64_t column = 0;
  std::uint64_t span = 1;
};

// The record pointer leads into the list held by end_table, so a Row must not outlive that call.
struct Row {
  const TableRowRecord* record;
  std::vector<Cell> cells;
  // The row's grid before and after within the column limit, leaving a column for its cells.
  std::uint64_t before = 0, after = 0;
  std::uint64_t paragraph = 0;  // of the row's first paragraph
  // The text of the cells past the column limit, which follows the table.
  std::vector<RunItem> past;
};

// Gathered while the table is read and merged, then weighed at the end: picture and text decide
// whether a table is kept, the others become reasons in the warning.
struct Findings {
  bool several = false, list = false, picture = false, text = false, rotated = false, orphan_merge = false,
       moved = false, span_cut = false, columns_cut = false;
};

}  // namespace

// Line breaks do not count as content, and a paragraph without runs is blank. A nested table, or a
// run that is neither break nor text, makes it not blank.
bool is_blank_paragraph(const StoryItem& item) {
  if (item.table) return false;
  for (const RunItem& r : item.runs) {
    if (r.is_break()) continue;
    const std::string* t = r.text();
    if (!t) return false;
    for (text::Utf8Char c : text::Utf8Chars(*t)) {
      if (!invisible(c.code_point)) return false;
    }
  }
  return true;
}

// Works in stages: rows and cells from the items, horizontal merges, vertical merges, header rows,
// then the outcome. The items stay untouched until the outcome is known, so keeping the table as
// paragraphs needs nothing more than a return.
void StoryState::end_table() {
  // Comes before the items are counted, so that what it adds to them still belongs to the last
  // cell.
  finish_paragraph();
  std::vector<TableRowRecord> records = std::move(rows);
  // A moved-from vector has no promised content, so it is cleared for the next table.
  rows.clear();
  if (records.empty()) return;
  const std::size_t N = items.size();
  const std::size_t S = std::min(table_start, N);
  Findings found;

  // Rows and their cells.
  std::vector<Row> kept;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const TableRowRecord& rec = records[r];
    // The first row begins at the table's start whatever its record says, and each bound is
    // clamped to the one before it. With S 10, N 20 and a second row starting at 14, the rows are
    // 10 to 14 and 14 to 20.
    std::size_t start = r == 0 ? S : std::clamp(rec.row_start, S, N);
    std::size_t end = r + 1 < records.size() ? std::clamp(records[r + 1].row_start, start, N) : N;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::vector<CellProperties> props;
    // A row without cell records is dropped if its paragraphs are all empty; otherwise its items
    // become one cell, so no text is lost.
    if (rec.cell_starts.empty()) {
      bool all_empty = true;
      for (std::size_t i = start; i < end; ++i) {
        if (items[i].table || !empty_of_text(items[i].runs)) all_empty = false;
      }
      if (all_empty) continue;
      ranges.emplace_back(start, end);
      props.emplace_back();
    } else {
      std::vector<std::size_t> starts;
      for (std::size_t c = 0; c < rec.cell_starts.size(); ++c) {
        // The first cell starts with the row, which takes in items standing before its recorded
        // start.
        starts.push_back(c == 0 ? start : std::clamp(rec.cell_starts[c], start, end));
      }
      for (std::size_t c = 0; c < starts.size(); ++c) {
        std::size_t next = c + 1 < starts.size() ? starts[c + 1] : end;
        // If the starts run backwards, the range becomes empty instead of ending before it begins.
        ranges.emplace_back(starts[c], std::max(starts[c], next));
        props.push_back(c < rec.cells.size() ? rec.cells[c] : CellProperties{});
      }
    }
    Row row{&rec, {}};
    row.paragraph = start < N ? items[start].paragraph : counter;
    for (std::size_t c = 0; c < ranges.size(); ++c) {
      Cell cell;
      cell.props = props[c];
      bool first = true;
      ListKind previous_list = ListKind::None;
      std::uint64_t number = 0;
      for (std::size_t i = ranges[c].first; i < ranges[c].second; ++i) {
        const StoryItem& p = items[i];
        // Skipping here leaves previous_list as it was, so a blank paragraph between two numbered
        // ones does not restart the count.
        if (is_blank_paragraph(p)) continue;
        if (first) {
          // A cell has one alignment, that of its first paragraph that is not blank.
          cell.alignment = p.alignment;
        } else {
          cell.content.push_back(plain_break());
          found.several = true;
        }
        first = false;
        if (p.list != ListKind::None) {
          found.list = true;
          // Two numbered paragraphs in a row get "1. " and "2. "; after a plain paragraph or a
          // bulleted one the count begins at 1 again.
          number = p.list == previous_list ? number + 1 : 1;
          cell.content.push_back(
              plain_text_item(p.list == ListKind::Bulleted ? "\u2022 " : std::to_string(number) + ". "));
        }
        previous_list = p.list;
        cell.content.insert(cell.content.end(), p.runs.begin(), p.runs.end());
      }
      bool content = false;
      for (const RunItem& item : cell.content) {
        if (item.is_picture()) found.picture = true;
        if (has_content(item)) content = true;
      }
      if (content) {
        found.text = true;
        // Rotation is noted just for cells with content, as an empty one loses nothing by being
        // upright.
        if (cell.props.rotated) found.rotated = true;
      }
      row.cells.push_back(std::move(cell));
    }
    kept.push_back(std::move(row));
  }

  // Horizontal merges and spans.
  std::vector<std::uint64_t> widths;
  std::uint64_t widest = 0;
  // Without a declared grid the column limit stands for it, so that no span takes the columns
  // of the cells after it.
  const std::uint64_t grid = grid_columns > 0 ? std::min(grid_columns, kMaxTableColumns) : kMaxTableColumns;
  for (Row& row : kept) {
    const std::uint64_t cell_room = row.cells.empty() ? 0 : 1;
    row.before = std::min<std::uint64_t>(row.record->grid_before, kMaxTableColumns - cell_room);
    // Before is served first and after gets what is left. With 64 columns, a before of 60 and an
    // after of 10, the after shrinks to 3 and one column remains for the cells.
    row.after = std::min<std::uint64_t>(row.record->grid_after, kMaxTableColumns - cell_room - row.before);
    std::uint64_t position = row.before;
    const std::uint64_t after = row.after;
    // Where the row's cells must end: a row of more cells than the limit has columns is cut
    // there, the text of the cells past it going to the last cell kept.
    const std::uint64_t limit = kMaxTableColumns - after;
    std::vector<Cell> cells;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      Cell& cell = row.cells[c];
      std::uint64_t span = std::max<std::uint64_t>(capped(cell.props.grid_span), 1);
      // A span wider than the table's grid is cut to what the grid leaves for this cell, one
      // column for each cell after it and the row's grid after.
      const std::uint64_t reserved = position + (row.cells.size() - c - 1) + after;
      // With a grid of 4, the first of three cells has 2 columns reserved after it, so a span of 3
      // is cut to 2. If nothing is left over, the cell still gets one column.
      const std::uint64_t room = grid > reserved ? grid - reserved : 1;
      if (span > room) {
        span = room;
        found.span_cut = true;
      }
      // Past the limit a cell's text follows the table, as the text of so many cells would stand
      // in one column of a few millimetres; its lines and the cells are set apart by middle dots.
      if (position >= limit && !cells.empty()) {
        if (!empty_of_text(cell.content)) {
          if (!row.past.empty()) row.past.push_back(plain_text_item(" \u00B7 "));
          for (const RunItem& item : cell.content) {
            row.past.push_back(item.is_break() ? plain_text_item(" \u00B7 ") : item);
          }
        }
        found.columns_cut = true;
        position = limit;
        continue;
      }
      // A continuing cell joins the last kept cell if that one carries a merge mark too: its span
      // is added, its text appended, and it does not become a cell of its own.
      if (cell.props.horizontal == MergeMark::Continue && !cells.empty() &&
          cells.back().props.horizontal != MergeMark::None) {
        Cell& prev = cells.back();
        // The sum is held to the row's limit, so the widened cell cannot run into the grid after.
        prev.span = std::min(prev.span + span, limit - prev.column);
        if (!empty_of_text(cell.content)) {
          append_cell_paragraph(prev.content, cell.content);
          found.moved = true;
        }
      } else {
        // The orphan keeps its mark, so a further continuing cell to its right joins it.
        if (cell.props.horizontal == MergeMark::Continue) found.orphan_merge = true;
        cell.column = position;
        cell.span = span;
        cells.push_back(std::move(cell));
      }
      // The position moves on for joined cells too, which keeps the cells after them in their
      // columns.
      position = std::min(position + span, limit);
    }
    row.cells = std::move(cells);
    // One entry for each kept row: the column where its cells end and the filler after them
    // begins.
    widths.push_back(position);
    widest = std::max(widest, position + after);
  }
  // At least one column, even when no row was kept.
  std::uint64_t columns = std::max<std::uint64_t>(std::min<std::uint64_t>(widest, kMaxTableColumns), 1);

  // Vertical merges.
  struct Merge {
    // A vertical merge that the next row may continue: column and colspan identify it, row and
    // cell find the output cell that grows. Indices are used because the vectors holding the cells
    // grow and move.
    std::uint64_t column, colspan;
    std::size_t row, cell;
  };
  std::vector<Merge> open_merges;
  StoryTable table;
  for (std::size_t r = 0; r < kept.size(); ++r) {
    const Row& row = kept[r];
    std::vector<StoryTableCell> out;
    std::vector<Merge> next_merges;
    // The filler takes the first place in the row, and the cell index noted for a merge counts it.
    if (row.before > 0) {
      StoryTableCell filler;
      filler.colspan = static_cast<std::uint32_t>(row.before);
      out.push_back(std::move(filler));
    }
    for (const Cell& cell : row.cells) {
      if (cell.props.vertical == MergeMark::Continue) {
        auto match = std::find_if(open_merges.begin(), open_merges.end(), [&](const Merge& m) {
          // Column and width must both agree; a continuing cell under a wider or narrower one
          // stays an ordinary cell.
          return m.column == cell.column && m.colspan == cell.span;
        });
        if (match != open_merges.end()) {
          StoryTableCell& merged = match->row == r ? out[match->cell] : table.rows[match->row][match->cell];
          ++merged.rowspan;
          if (!empty_of_text(cell.content)) {
            append_cell_paragraph(merged.content, cell.content);
            found.moved = true;
          }
          // Handed on so that the row below can continue the same merge.
          next_merges.push_back(*match);
          continue;
        }
        found.orphan_merge = true;
      }
      StoryTableCell o;
      o.content = cell.content;
      o.column = cell.column;
      o.colspan = static_cast<std::uint32_t>(cell.span);
      o.alignment = cell.alignment;
      // The index is taken before the cell is added, so out.size() is the place it is about to
      // get.
      if (cell.props.vertical == MergeMark::Restart) next_merges.push_back({cell.column, cell.span, r, out.size()});
      out.push_back(std::move(o));
    }
    if (row.after > 0) {
      StoryTableCell filler;
      filler.column = widths[r];
      filler.colspan = static_cast<std::uint32_t>(row.after);
      out.push_back(std::move(filler));
    }
    charge(out.size() * sizeof(StoryTableCell));
    table.rows.push_back(std::move(out));
    // The list is replaced, not extended, so a merge ends at the first row that does not continue
    // it.
    open_merges = std::move(next_merges);
  }
  table.columns = columns;

  // Header rows, extended over cells merged down from them.
  std::uint64_t h = 0;
  while (h < kept.size() && kept[h].record->header) ++h;
  // Repeats because a row drawn in may itself hold a tall cell. With one header row, a cell of two
  // rows there extends it to 2, and a cell of three rows in the second row extends it to 4. The
  // row count bounds the growth.
  while (true) {
    std::uint64_t reach = h;
    for (std::uint64_t r = 0; r < h; ++r) {
      for (const StoryTableCell& c : table.rows[r]) reach = std::max<std::uint64_t>(reach, r + c.rowspan);
    }
    reach = std::min<std::uint64_t>(reach, table.rows.size());
    if (reach <= h) break;
    h = reach;
  }
  table.header_rows = h;

  const std::uint64_t L = S < N ? items[S].paragraph : counter;
  auto flattened = [&](const char* why) {
    push_warning(WarningKind::TableFlattened, L,
                 "Paragraph " + std::to_string(L) + ": a table with " + why +
                     " was kept as paragraphs, in reading order; a table block needs at least two columns.");
  };
  // Tested before the lack of text, so a table holding nothing but pictures is kept as paragraphs
  // and not dropped.
  if (found.picture) {
    flattened("a picture in a cell");
    return;
  }
  // Cells are counted after the horizontal merges, so a row merged into one wide cell counts as
  // one.
  bool two_cells = std::any_of(kept.begin(), kept.end(), [](const Row& r) { return r.cells.size() >= 2; });
  if (found.text && !two_cells) {
    flattened("one column");
    return;
  }
  auto simplified = [&](const std::string& reasons) {
    push_warning(WarningKind::TableSimplified, L,
                 "Paragraph " + std::to_string(L) + ": a table could not be kept in full: " + reasons + ".");
  };
  if (!found.text) {
    // Cuts off the table's own items; those before it stay.
    items.resize(S);
    simplified("it had no text, so it was left out");
    return;
  }
  std::vector<std::string> reasons;
  if (found.several) reasons.push_back("a cell with several paragraphs became lines of one cell");
  if (found.list) reasons.push_back("a list in a cell became lines with typed markers");
  if (nested_table) reasons.push_back("a table inside a cell became lines of that cell");
  if (found.rotated) reasons.push_back("rotated text in a cell became upright");
  if (found.orphan_merge) reasons.push_back("a merged cell with nothing to merge into stayed an ordinary cell");
  if (found.moved) reasons.push_back("text in a covered cell of a merge went to the merged cell");
  if (found.span_cut) reasons.push_back("a cell spanning more columns than the table has was cut to the table's width");
  if (found.columns_cut) {
    reasons.push_back("it had more than " + std::to_string(kMaxTableColumns) +
                      " columns, so it was cut to that many, the text of the cells past them following the table, a "
                      "paragraph for each row");
  }
  // The reasons are joined into one text, so a table gives a single warning however much was
  // changed.
  if (!reasons.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < reasons.size(); ++i) joined += (i ? "; " : "") + reasons[i];
    simplified(joined);
  }
  StoryItem item;
  // This reference is used up before the resize below removes the item it names. There is such an
  // item, as text was found.
  const StoryItem& first = items[S];
  item.note_kind = first.note_kind;
  item.note_id = first.note_id;
  item.paragraph = first.paragraph;
  item.section = first.section;
  item.page_break_before = first.page_break_before;
  item.in_table = true;
  // Starts as true and falls at the first paragraph with content that lies outside the contents;
  // empty paragraphs have no say.
  item.in_contents = true;
  for (std::size_t i = S; i < N; ++i) {
    if (items[i].section_break_after) item.section_break_after = true;
    bool empty_paragraph = !items[i].table && empty_of_text(items[i].runs);
    if (!empty_paragraph && !items[i].in_contents) item.in_contents = false;
  }
  item.table = std::move(table);
  // Comes after the loop above, which still reads the items the table replaces.
  items.resize(S);
  items.push_back(std::move(item));
  for (Row& row : kept) {
    if (row.past.empty()) continue;
    // Taken afresh for each row, since the push_back below may move the items and leave an older
    // reference dangling.
    const StoryItem& table_item = items[S];
    StoryItem past;
    past.runs = std::move(row.past);
    past.note_kind = table_item.note_kind;
    past.note_id = table_item.note_id;
    past.paragraph = row.paragraph;
    past.section = table_item.section;
    past.in_table = true;
    charge(sizeof(StoryItem));
    items.push_back(std::move(past));
  }
  // A page that begins after the table begins after the text that follows it.
  std::swap(items[S].section_break_after, items.back().section_break_after);
}

}  // namespace marrowleaf::import::docx
