// The undo history: one step per change of the open project (the inverse changes with the
// serials of the states before and after), consecutive single edits of the same thing folded
// into one step, bounded by a number of steps and by the weight of the data they carry.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app_api/changes.h"
#include "app_api/error.h"
#include "model/json.h"

namespace marrowleaf::app {

// What a single edit touched; consecutive edits with equal keys merge.
struct EditKey {
  struct Paragraph { std::uint64_t section = 0, block = 0; bool operator==(const Paragraph&) const = default; };
  struct Nested { std::uint64_t section = 0, block = 0, child = 0; bool operator==(const Nested&) const = default; };
  struct Cell {
    std::uint64_t section = 0, block = 0, row = 0, cell = 0;
    bool operator==(const Cell&) const = default;
  };
  struct Design { std::vector<std::string> texts; bool operator==(const Design&) const = default; };
  struct Image { std::uint64_t section = 0, block = 0; bool operator==(const Image&) const = default; };
  std::variant<Paragraph, Nested, Cell, Design, Image> value;
  bool operator==(const EditKey&) const = default;
};

struct UndoEntry {
  std::vector<BookChange> changes;  // undo order
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  std::uint64_t weight = 0;
};

inline constexpr std::size_t kUndoEntryLimit = 500;
inline constexpr std::uint64_t kUndoWeightLimit = 33'554'432;

struct UndoHistory {
  std::optional<EditKey> last_key;
  std::deque<UndoEntry> undo;   // oldest first
  std::vector<UndoEntry> redo;  // next redo last
  std::uint64_t total_weight = 0;
  std::size_t entry_limit = kUndoEntryLimit;
  std::uint64_t weight_limit = kUndoWeightLimit;

  void clear();
};

// The edit state a project is in: never saved clean (imported, sample, recovered) or clean at
// a state serial.
struct CleanState {
  std::optional<std::uint64_t> clean_serial;  // none: never clean
};

// Takes the changes only when it succeeds: if it runs out of memory, the history and the
// changes are as before, so the caller can still roll the book back.
void record_undo(UndoHistory& history, std::vector<BookChange>&& changes, std::uint64_t before,
                 std::uint64_t after, std::optional<EditKey> key, CleanState state);
void trim_history(UndoHistory& history);
// Σ (64 + size of each change's data), counted without writing any JSON.
UndoEntry entry_weight(std::vector<BookChange> changes, std::uint64_t before, std::uint64_t after);
std::uint64_t changes_weight(const std::vector<BookChange>& changes);
// Applies (a copy of) the entry's changes; gives the entry that leads back. A step that no
// longer applies empties the whole history and is an internal error. Out of memory it throws
// with the book and the history as they were.
Result<UndoEntry, AppError> history_step(UndoHistory& history, const UndoEntry& entry, ChangeContext& context,
                                         Changes& changes);
bool is_continuous_value(std::string_view theme_id, std::string_view name,
                         const std::optional<model::json::Value>& value);

}  // namespace marrowleaf::app
