// The state of one story read and the operations the element dispatch calls on it: paragraphs,
// text with its resolved formatting, run items, page breaks, rows, sections, fields, drawings
// and the end of a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docx/records.h"

namespace marrowleaf::import::docx {

struct FieldEntry {
  std::string instruction;
  std::optional<std::string> link;
  bool separated = false;
  bool contents = false;
  std::uint64_t separated_at = 0;  // paragraph counter when the field was separated
};

void interpret_field_instruction(FieldEntry& field);

struct StoryState {
  explicit StoryState(StoryContext& context);

  StoryContext& ctx;
  ResolvedStyle default_style;
  std::vector<StoryItem> items;
  std::optional<StoryItem> open;
  ParagraphProperties direct;
  std::optional<std::string> style_id;
  bool resolved = false;
  ResolvedStyle style;

  bool run_open = false;
  std::optional<std::string> char_style;
  RunProperties run_props;
  bool custom_mark = false;
  std::unordered_map<std::string, RunProperties> char_cache;

  std::vector<SectionGeometry> sections;
  std::optional<std::int64_t> page_width, page_height, margin_left, margin_right, margin_top, margin_bottom,
      gutter;
  bool in_section = false;

  std::optional<DrawingRecord> drawing;
  static constexpr std::size_t kNoField = static_cast<std::size_t>(-1);
  std::vector<std::optional<std::string>> links;
  std::vector<std::size_t> link_entries;  // per link entry: the innermost one with a target
  std::vector<FieldEntry> fields;
  std::vector<std::size_t> link_fields;   // per field: the innermost one with a link target
  std::size_t unseparated_fields = 0;  // fields on the stack not yet separated
  std::size_t contents_fields = 0;     // contents fields on the stack

  std::size_t table_depth = 0;
  std::size_t table_start = 0;
  bool nested_table = false;
  std::uint64_t grid_columns = 0;  // the outermost table's column grid, 0 when it has none
  bool in_tblgrid = false;
  std::vector<TableRowRecord> rows;
  std::optional<TableRowRecord> row;
  std::optional<TableRowRecord> nested_row;

  NoteKind note_kind = NoteKind::None;
  std::int64_t note_id = 0;

  std::size_t skip = 0;
  std::uint64_t counter = 0;
  bool in_ppr = false, in_rpr = false, in_trpr = false, in_tcpr = false, in_text = false, in_instr = false;
  bool tracked = false;

  // Paragraphs (assembly.cpp).
  void start_paragraph();
  void apply_paragraph_properties();
  void finish_paragraph();
  void handle_text(std::string_view text);
  void append_text(std::string_view text);
  void add_run_item(RunItem item);
  void split_at_page_break();
  void end_row();
  void flatten_row(const TableRowRecord& row);
  void start_section(bool empty);
  void read_page_setting(std::string_view local, std::string_view attributes);
  void end_section();
  void push_link(std::optional<std::string> target);
  void pop_link();
  std::optional<std::string> current_link() const;
  void push_field(FieldEntry field);
  void pop_field();
  void separate_top_field();
  void push_picture_warning(WarningKind kind, const std::string& message, std::optional<std::string> name);
  // Marks the open paragraph as having lost a picture, so an emptied paragraph is no blank line.
  void drop_picture();
  void push_text_box_warning();
  void push_warning(WarningKind kind, std::uint64_t location, std::string message);
  // Counts bytes about to be kept against the import's budget.
  void charge(std::uint64_t bytes) {
    if (ctx.budget) ctx.budget->charge(bytes);
  }

  // Drawings (drawing.cpp).
  void drawing_element(std::string_view local, std::string_view attributes, bool empty);
  void finish_drawing();

  // Tables (table.cpp).
  void end_table();

 private:
  const RunProperties& character_style(const std::string& id);
};

// The picture layout pass over a finished main story; at most one warning.
void layout_pictures(std::vector<StoryItem>& items, const std::vector<SectionGeometry>& sections,
                     std::vector<ImportWarning>& warnings);

// A paragraph is blank when every run is a line break or text of invisible characters only.
bool is_blank_paragraph(const StoryItem& item);

}  // namespace marrowleaf::import::docx
