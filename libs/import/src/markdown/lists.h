// Runs of lines read as lists or pipe tables, and the "Table:" caption lines that go with tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "markdown/state.h"
#include "model/block.h"

namespace marrowleaf::import::markdown {

// Lists nested deeper than this keep their deeper items as paragraphs of the deepest item.
inline constexpr std::size_t kMaxListDepth = 16;

struct ListItem {
  bool ordered = false;
  std::uint32_t number = 0;
  std::string_view text;
  std::size_t indent = 0;
};
std::optional<ListItem> parse_list_item(std::string_view raw);

struct ListEntry {
  bool ordered = false;
  std::uint32_t number = 0;
  std::size_t line = 0;  // 0-based index of the item line
  std::size_t indent = 0;
  std::string_view item_line;  // the whole trimmed item line, marker included
  std::vector<std::vector<std::string_view>> paragraphs;
};

struct FlatParagraph {
  std::size_t line = 0;
  std::vector<std::string_view> lines;
};

struct ListParse {
  enum class Kind { NotList, Lists, Flattened };
  Kind kind = Kind::NotList;
  std::vector<model::Block> lists;
  std::vector<FlatParagraph> paragraphs;
  std::uint32_t first_number = 0;
  std::size_t next = 0;
};
ListParse parse_list(const Lines& lines, std::size_t start, FootnoteRegistry& footnotes);

struct TableRow {
  std::size_t line = 0;
  std::vector<std::string> cells;
};
struct TableParse {
  std::vector<model::Align> alignments;
  std::vector<TableRow> rows;  // header first
  std::size_t next = 0;
};

bool has_unescaped_pipe(std::string_view trimmed);
std::vector<std::string> split_table_row(std::string_view trimmed);
// A pipe table at `start` with its rows, each charged to the budget (when given) as it is read:
// with the budget spent the rows end early.
std::optional<TableParse> parse_table(const Lines& lines, std::size_t start, ReadBudget* budget = nullptr);

// "Table:", a space or tab, and a caption text.
std::optional<std::string_view> table_caption(std::string_view raw);

struct Caption {
  std::string_view text;
  std::size_t line = 0;
  std::size_t next = 0;
};
std::optional<Caption> trailing_table_caption(const Lines& lines, std::size_t table_next);

}  // namespace marrowleaf::import::markdown
