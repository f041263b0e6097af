// The records of the Word story reader: run items and story items, tables, drawings and
// pictures, section geometry, the note table, the picture store, and the context a story is
// read with.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "docx/package.h"
#include "docx/styles.h"
#include "import/warning.h"
#include "model/block.h"
#include "model/project.h"
#include "read_budget.h"

namespace marrowleaf::import::docx {

enum class WrapKind : std::uint8_t { Inline, Square, TopAndBottom, None };

struct PictureLayout {
  std::optional<std::uint8_t> width;
  model::Placement placement = model::Placement::Inline;
  model::Side side = model::Side::Outside;
};

// What a drawing says of its picture's size, wrapping and position in Word, and its alt text.
struct DrawingShape {
  std::optional<std::int64_t> offset;  // EMU, the horizontal position's offset
  std::optional<std::string> relative_from;
  std::optional<std::string> align;
  std::int64_t cx = 0, cy = 0;
  WrapKind wrap = WrapKind::Inline;
  std::string alt;
};

struct PictureItem : DrawingShape {
  std::string name;
  PictureLayout layout;
};

struct LineBreakItem {};
struct NoteItem {
  std::vector<model::Block> blocks;
};

struct RunItem {
  std::variant<std::string, LineBreakItem, NoteItem, PictureItem> payload;
  std::optional<std::string> link;
  bool size_known = false;
  std::uint16_t size = 0;
  bool emphasis = false, strong = false, small_caps = false, superscript = false, subscript = false,
       redacted = false, all_caps = false;

  const std::string* text() const { return std::get_if<std::string>(&payload); }
  std::string* text() { return std::get_if<std::string>(&payload); }
  bool is_break() const { return std::holds_alternative<LineBreakItem>(payload); }
  bool is_picture() const { return std::holds_alternative<PictureItem>(payload); }
  bool is_note() const { return std::holds_alternative<NoteItem>(payload); }
};

enum class NoteKind : std::uint8_t { None, Footnote, Endnote };
enum class ListKind : std::uint8_t { None, Bulleted, Numbered };

struct StoryTableCell {
  std::vector<RunItem> content;
  std::uint64_t column = 0;
  std::uint32_t colspan = 1;
  std::uint64_t rowspan = 1;
  Alignment alignment = Alignment::Start;
};

struct StoryTable {
  std::vector<std::vector<StoryTableCell>> rows;
  std::uint64_t columns = 1;
  std::uint64_t header_rows = 0;
};

struct StoryItem {
  std::vector<RunItem> runs;
  std::optional<std::string> style_id;
  std::optional<StoryTable> table;
  NoteKind note_kind = NoteKind::None;
  std::int64_t note_id = 0;
  std::uint64_t paragraph = 0;
  std::int64_t left = 0, right = 0, style_left = 0, first_line = 0, style_first_line = 0;
  std::int64_t space_before = 0, space_after = 0;
  std::uint64_t section = 0;
  StyleRole role = StyleRole::None;
  std::uint8_t level = 0;
  bool page_break_before = false, section_break_after = false, in_table = false, in_contents = false;
  // A picture, drawing or object of this paragraph was left out with a warning.
  bool picture_dropped = false;
  // Word's horizontal line (a VML shape marked as a rule) stands in this paragraph.
  bool rule = false;
  StyleHint hint = StyleHint::None;
  ListKind list = ListKind::None;
  Alignment alignment = Alignment::Start;
};

struct SectionGeometry {
  std::int64_t text_width = 5'943'600;
  std::int64_t text_height = 8'229'600;
  std::int64_t left_margin = 914'400;
};

struct CellProperties {
  std::int64_t grid_span = 0;
  MergeMark vertical = MergeMark::None;
  MergeMark horizontal = MergeMark::None;
  bool rotated = false;
};

struct TableRowRecord {
  std::vector<std::size_t> cell_starts;
  std::vector<CellProperties> cells;
  std::size_t row_start = 0;
  std::uint64_t grid_before = 0, grid_after = 0;
  bool header = false;
};

enum class PositionState : std::uint8_t { Outside, Horizontal, Vertical };
enum class CaptureState : std::uint8_t { Off, Align, Offset };

struct DrawingRecord : DrawingShape {
  std::optional<std::string> picture_id;
  bool linked = false;
  bool text_box = false;
  bool rule = false;  // Word's horizontal line, drawn as a VML shape
  PositionState position = PositionState::Outside;
  CaptureState capture = CaptureState::Off;
};

using NoteKey = std::pair<NoteKind, std::int64_t>;
using NoteTable = std::map<NoteKey, std::vector<model::Block>>;

struct PictureStore {
  std::vector<model::Asset> assets;
  std::unordered_map<std::string, std::optional<std::string>> image_map;
};

struct StoryContext {
  DocxPackage& package;
  const StyleTable& styles;
  const NumberingTable& numbering;
  const Relationships& relationships;
  const NoteTable& notes;
  PictureStore& pictures;
  std::vector<ImportWarning>& warnings;
  std::size_t* alternative_chunks = nullptr;  // counts the chunks in other formats skipped
  ReadBudget* budget = nullptr;               // charged for the items and runs kept
};

// What a story read leaves besides its items: the sections' geometry.
struct Story {
  std::vector<StoryItem> items;
  std::vector<SectionGeometry> sections;
};

}  // namespace marrowleaf::import::docx
