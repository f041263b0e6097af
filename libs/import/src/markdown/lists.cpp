// Lists (bulleted and numbered, nested by indentation, numbered runs not starting at 1 kept as
// paragraphs) and pipe tables with their captions.
#include "markdown/lists.h"

#include "import/heading.h"
#include "markdown/inline.h"
#include "markdown/lines.h"
#include "unicode_text.h"

namespace marrowleaf::import::markdown {

namespace {

using model::Block;

// Recognises runs of list items, pipe tables and table captions in a vector of line views.
// parse_list gathers item lines and their continuation text into ListEntry records, then settles
// whether they become nested list blocks, flat paragraphs or no list. parse_table reads a header
// row and a delimiter row, then body rows. A successful result carries in `next` the index where
// the caller goes on reading. Entries, flat paragraphs and captions hold views, so the text behind
// `lines` must outlive them.
bool ends_run(std::string_view t) { return starts_block(t) || t.starts_with(">"); }

// Turns an entry's paragraphs into blocks. With keep_marker the first line is swapped for the
// whole item line, so "- salt" stays "- salt" where no list is left to show the bullet. The skip
// of empty paragraphs also guards lines[0].
void add_paragraph_blocks(const ListEntry& entry, bool keep_marker, std::vector<Block>& blocks,
                          FootnoteRegistry& footnotes) {
  bool first = true;
  for (const auto& p : entry.paragraphs) {
    if (p.empty()) continue;
    std::vector<std::string_view> lines = p;
    if (first && keep_marker) lines[0] = entry.item_line;
    first = false;
    blocks.push_back(Block::Paragraph{parse_inlines(join_paragraph_lines(lines), footnotes), {}});
  }
}

// Builds the lists of entries [begin, end); deeper entries nest up to kMaxListDepth.
std::vector<Block> build_lists(const std::vector<ListEntry>& entries, std::size_t begin, std::size_t end,
                               FootnoteRegistry& footnotes, std::size_t depth) {
  std::vector<Block> lists;
  std::size_t k = begin;
  while (k < end) {
    // The first entry fixes the kind and base indent of this list. A change of kind at that level
    // starts a new one: "- a", "- b", "1. c" give a bulleted list and then a numbered one. An
    // entry indented less than the base still joins as a sibling.
    bool ordered = entries[k].ordered;
    std::size_t base = entries[k].indent;
    Block::List list;
    list.ordered = ordered;
    while (k < end && entries[k].ordered == ordered) {
      std::vector<Block> item;
      add_paragraph_blocks(entries[k], false, item, footnotes);
      // The children are the unbroken run of deeper entries. With indents 0, 2, 4, 2, 0 the first
      // item takes entries 1 to 3, and the recursion sorts out the 4 under the 2.
      std::size_t child_end = k + 1;
      while (child_end < end && entries[child_end].indent > base) ++child_end;
      if (child_end > k + 1) {
        // Depth starts at 0, so recursion stops at depth 15, which makes 16 levels. Entries below
        // that become paragraphs of the current item with their markers kept, so no text is lost
        // and the stack use stays bounded.
        if (depth + 1 < kMaxListDepth) {
          auto nested = build_lists(entries, k + 1, child_end, footnotes, depth + 1);
          for (auto& b : nested) item.push_back(std::move(b));
        } else {
          for (std::size_t c = k + 1; c < child_end; ++c) add_paragraph_blocks(entries[c], true, item, footnotes);
        }
      }
      list.items.push_back(std::move(item));
      k = child_end;
    }
    lists.push_back(Block(std::move(list)));
  }
  return lists;
}

// Keeps the typed number in the text by using the whole item line as the first line. Further
// paragraphs of an entry become separate records that carry the same item line index.
std::vector<FlatParagraph> flatten_numbered_run(const std::vector<ListEntry>& entries, std::size_t count) {
  std::vector<FlatParagraph> out;
  for (std::size_t k = 0; k < count; ++k) {
    bool first = true;
    for (const auto& p : entries[k].paragraphs) {
      if (p.empty()) continue;
      FlatParagraph flat{entries[k].line, p};
      if (first) flat.lines[0] = entries[k].item_line;
      first = false;
      out.push_back(std::move(flat));
    }
  }
  return out;
}

}  // namespace

std::optional<ListItem> parse_list_item(std::string_view raw) {
  std::string_view t = text::trim_white_space(raw);
  // A line the scene break test accepts is never an item, whatever character it starts with.
  if (t.empty() || is_scene_break_line(t)) return std::nullopt;
  ListItem item;
  std::size_t marker = 0;
  if (t[0] == '-' || t[0] == '*' || t[0] == '+') {
    marker = 1;
  } else {
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    // One to three digits are allowed, so "1984. It rained" stays prose and the number cannot
    // exceed 999. The size test comes before t[digits] is read.
    if (digits == 0 || digits > 3 || digits >= t.size() || (t[digits] != '.' && t[digits] != ')')) {
      return std::nullopt;
    }
    item.ordered = true;
    for (std::size_t d = 0; d < digits; ++d) item.number = item.number * 10 + static_cast<std::uint32_t>(t[d] - '0');
    marker = digits + 1;
  }
  // Without a space or tab after the marker the line is text: "-5" and "1.5 litres" are not items.
  if (marker >= t.size() || (t[marker] != ' ' && t[marker] != '\t')) return std::nullopt;
  item.text = text::trim_white_space(t.substr(marker));
  if (item.text.empty()) return std::nullopt;
  // Measured on the raw line, because the trimmed one has lost its leading space.
  item.indent = indent_width(raw);
  return item;
}

ListParse parse_list(const Lines& lines, std::size_t start, FootnoteRegistry& footnotes) {
  ListParse result;
  // The start line must be an item. This also means the loop stores an entry on its first pass, so
  // the later entries.back() and entries.front() calls have something to return. A NotList result
  // leaves `next` at 0, which is no place to resume.
  if (start >= lines.size() || !parse_list_item(lines[start])) return result;
  std::vector<ListEntry> entries;
  bool seen_same_level = false;
  std::size_t k = start;
  while (k < lines.size()) {
    std::string_view raw = lines[k];
    if (auto item = parse_list_item(raw)) {
      ListEntry e;
      e.ordered = item->ordered;
      e.number = item->number;
      e.line = k;
      e.indent = item->indent;
      e.item_line = text::trim_white_space(raw);
      e.paragraphs.push_back({item->text});
      // A numbered run is decided by its first entry and its first same-level entry; deciding
      // as soon as that entry is met keeps a long run that is no list from being walked again
      // from each of its lines.
      if (!entries.empty() && !seen_same_level && e.indent <= entries.front().indent) {
        seen_same_level = true;
        const ListEntry& first = entries.front();
        // After "4.", a "5." goes on but a "6." or a bullet ends the attempt. After "1." any
        // numbered entry will do, since a run from 1 becomes a list whatever numbers follow.
        if (first.ordered && (!e.ordered || (first.number != 1 && e.number != first.number + 1))) return result;
      }
      entries.push_back(std::move(e));
      ++k;
      continue;
    }
    std::string_view t = text::trim_white_space(raw);
    if (!t.empty()) {
      // Text straight after an item continues its paragraph at any indentation. A line that starts
      // another block stops the run with k still on it, so the caller reads it next.
      if (ends_run(t)) break;
      entries.back().paragraphs.back().push_back(t);
      ++k;
      continue;
    }
    std::size_t m = k + 1;
    while (m < lines.size() && text::is_blank(lines[m])) ++m;
    // With only blank lines left, k stays on the first of them.
    if (m == lines.size()) break;
    // Blank lines between items do not split the run.
    if (parse_list_item(lines[m])) {
      k = m;
      continue;
    }
    std::string_view next = text::trim_white_space(lines[m]);
    // After a blank gap, text indented by two or more opens another paragraph of the latest entry,
    // however deep that entry is. Moving k to the line lets the next pass add it through the text
    // branch above.
    if (indent_width(lines[m]) >= 2 && !ends_run(next)) {
      if (!entries.back().paragraphs.back().empty()) entries.back().paragraphs.emplace_back();
      k = m;
      continue;
    }
    break;
  }
  result.next = k;

  const ListEntry& first = entries.front();
  if (!first.ordered) {
    result.kind = ListParse::Kind::Lists;
    result.lists = build_lists(entries, 0, entries.size(), footnotes, 0);
    return result;
  }
  // A lone numbered line stays prose, while a lone bullet has already become a list above.
  if (entries.size() == 1) return ListParse{ListParse::Kind::NotList, {}, {}, 0, 0};
  // Finds the first entry not nested under the first one. If there is none, or it is a bullet, the
  // numbers do not count as a run.
  std::size_t same = 1;
  while (same < entries.size() && entries[same].indent > first.indent) ++same;
  if (same == entries.size() || !entries[same].ordered) return ListParse{};
  if (first.number == 1) {
    result.kind = ListParse::Kind::Lists;
    result.lists = build_lists(entries, 0, entries.size(), footnotes, 0);
    return result;
  }
  if (entries[same].number != first.number + 1) return ListParse{};
  // The run: up to the first same-level entry that is a bullet or breaks the sequence.
  std::uint32_t expected = first.number;
  // Entries 4, 5, 7 stop with count 2, since 6 was expected at the third. Deeper entries are
  // counted in but not checked against the sequence.
  std::size_t count = 0;
  bool broken = false;
  for (; count < entries.size(); ++count) {
    const ListEntry& e = entries[count];
    if (e.indent > first.indent) continue;
    if (!e.ordered || e.number != expected) {
      broken = true;
      break;
    }
    ++expected;
  }
  result.kind = ListParse::Kind::Flattened;
  result.paragraphs = flatten_numbered_run(entries, count);
  result.first_number = first.number;
  // The entry that broke the run is handed back, so the caller resumes on its line and may start a
  // new list there.
  if (broken) result.next = entries[count].line;
  return result;
}

bool has_unescaped_pipe(std::string_view t) {
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k] == '|' && (k == 0 || t[k - 1] != '\\')) return true;
  }
  return false;
}

// "| a | b |" splits into an empty cell, "a", "b" and an empty cell; the outer two come from the
// border pipes and are dropped below. An escaped pipe becomes a plain one inside its cell, and
// other backslashes stay.
std::vector<std::string> split_table_row(std::string_view t) {
  std::vector<std::string> cells(1);
  for (std::size_t k = 0; k < t.size(); ++k) {
    char c = t[k];
    if (c == '|') {
      cells.emplace_back();
    } else if (c == '\\' && k + 1 < t.size() && t[k + 1] == '|') {
      cells.back() += '|';
      ++k;
    } else {
      cells.back() += c;
    }
  }
  if (t.starts_with("|")) cells.erase(cells.begin());
  // A final escaped pipe is cell text, not a border, so its cell stays. The size test keeps
  // t.size() - 2 from wrapping on a lone "|", which ends up with no cells.
  if (t.ends_with("|") && (t.size() == 1 || t[t.size() - 2] != '\\') && !cells.empty()) cells.pop_back();
  // The view points into the cell being replaced, so a new string is built before the assignment.
  for (auto& cell : cells) cell = std::string(text::trim_white_space(cell));
  return cells;
}

namespace {

// The header and delimiter rows of a pipe table at `start`: the alignments and the header row.
std::optional<TableParse> parse_table_head(const Lines& lines, std::size_t start) {
  if (start + 1 >= lines.size()) return std::nullopt;
  std::string_view header = text::trim_white_space(lines[start]);
  if (!has_unescaped_pipe(header)) return std::nullopt;
  std::string_view delimiter = text::trim_white_space(lines[start + 1]);
  // The delimiter needs a pipe of its own, so a plain "---" under a line with a pipe makes no
  // table.
  if (!has_unescaped_pipe(delimiter)) return std::nullopt;
  std::vector<std::string> header_cells = split_table_row(header);
  std::vector<std::string> delimiter_cells = split_table_row(delimiter);
  if (delimiter_cells.empty() || delimiter_cells.size() != header_cells.size()) return std::nullopt;
  TableParse table;
  for (const std::string& cell : delimiter_cells) {
    bool left = cell.starts_with(":");
    std::string_view body = cell;
    if (left) body.remove_prefix(1);
    bool right = body.ends_with(":");
    if (right) body.remove_suffix(1);
    // Something must remain once the colons are off, and it must be hyphens alone: ":" and ":-x"
    // both mean this is no table.
    if (body.empty() || body.find_first_not_of('-') != std::string_view::npos) return std::nullopt;
    // ":--:" is centred, "--:" right, and both ":--" and "--" left.
    table.alignments.push_back(left && right ? model::Align::Center
                               : right       ? model::Align::Right
                                             : model::Align::Left);
  }
  table.rows.push_back(TableRow{start, std::move(header_cells)});
  table.next = start + 2;
  return table;
}

// What a parsed row holds: its record (twice, for the room a growing list keeps), its cells
// with their allocation, and the texts too long to sit inside them.
std::uint64_t row_bytes(const TableRow& row) {
  std::uint64_t bytes = 2 * sizeof(TableRow) + 16 + row.cells.size() * sizeof(std::string);
  // A cell of 15 bytes adds nothing here, one of 20 adds 21.
  for (const std::string& cell : row.cells) bytes += cell.size() > 15 ? cell.size() + 1 : 0;
  return bytes;
}

}  // namespace

std::optional<TableParse> parse_table(const Lines& lines, std::size_t start, ReadBudget* budget) {
  std::optional<TableParse> table = parse_table_head(lines, start);
  if (!table) return std::nullopt;
  if (budget) budget->charge(row_bytes(table->rows.front()));
  std::size_t k = table->next;
  // The rows are charged as they are read, so that a table too tall for its input stops here.
  for (; k < lines.size() && !(budget && budget->spent()); ++k) {
    std::string_view t = text::trim_white_space(lines[k]);
    // Body rows are not held to the header's cell count. The table ends at the first line without
    // an unescaped pipe, blank lines included, or at one that starts another block.
    if (!has_unescaped_pipe(t) || ends_run(t)) break;
    table->rows.push_back(TableRow{k, split_table_row(t)});
    if (budget) budget->charge(row_bytes(table->rows.back()));
  }
  table->next = k;
  return table;
}

std::optional<std::string_view> table_caption(std::string_view raw) {
  std::string_view t = text::trim_white_space(raw);
  // The length test comes before t[6] is read. "Table:Costs" without a space is not a caption.
  if (!t.starts_with("Table:") || t.size() < 7 || (t[6] != ' ' && t[6] != '\t')) return std::nullopt;
  std::string_view rest = text::trim_white_space(t.substr(6));
  if (rest.empty()) return std::nullopt;
  return rest;
}

std::optional<Caption> trailing_table_caption(const Lines& lines, std::size_t i) {
  // At most one blank line may stand between the table and its caption.
  if (i < lines.size() && text::is_blank(lines[i])) ++i;
  if (i >= lines.size()) return std::nullopt;
  auto caption = table_caption(lines[i]);
  if (!caption) return std::nullopt;
  if (i + 1 < lines.size()) {
    std::string_view after = lines[i + 1];
    if (text::is_blank(after)) {
      // A caption followed by one blank line and another table is left for that table, matching
      // the walk, which accepts a caption above a table with the same gap.
      if (parse_table_head(lines, i + 2)) return std::nullopt;
    } else if (!starts_block(after) && !after.starts_with(">")) {
      // Text running on directly below means the line opens an ordinary paragraph, not a caption.
      return std::nullopt;
    }
  }
  return Caption{*caption, i, i + 1};
}

}  // namespace marrowleaf::import::markdown
