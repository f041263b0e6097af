// The summary of what a service changed (for the web interface to read again), and the ten
// primitive, invertible changes of a book, its pictures and its print target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/block.h"
#include "model/inline.h"
#include "model/json.h"
#include "model/metadata.h"
#include "model/print_target.h"
#include "model/project.h"
#include "model/section.h"
#include "model/style.h"

namespace marrowleaf::app {

struct Changes {
  bool metadata = false;  // the book's metadata was replaced
  bool style = false;     // the book style was replaced
  bool target = false;    // the print target was replaced
  bool outline = false;   // the section list, a section's head or its design values changed
  std::vector<std::uint64_t> sections;  // ids of sections whose content changed, no repeats
  bool operator==(const Changes&) const = default;
};

namespace change_variants {
struct SpliceSections {
  std::vector<std::pair<std::uint64_t, model::Section>> items;
  std::uint64_t at = 0;
  std::uint64_t remove = 0;
  bool operator==(const SpliceSections&) const = default;
};
struct MoveSection { std::uint64_t from = 0; std::uint64_t to = 0; bool operator==(const MoveSection&) const = default; };
struct SpliceBlocks {
  std::vector<model::Block> blocks;
  std::uint64_t section = 0;
  std::uint64_t at = 0;
  std::uint64_t remove = 0;
  bool operator==(const SpliceBlocks&) const = default;
};
struct SetCell {
  std::vector<model::Inline> content;
  std::uint64_t section = 0;
  std::uint64_t block = 0;
  std::uint64_t row = 0;
  std::uint64_t cell = 0;
  bool operator==(const SetCell&) const = default;
};
struct SetSectionHead {
  std::optional<std::string> title;
  model::Numbering numbering;
  model::SectionKind kind = model::SectionKind::Chapter;
  std::uint64_t section = 0;
  bool operator==(const SetSectionHead&) const = default;
};
struct SetMetadata { model::Metadata metadata; bool operator==(const SetMetadata&) const = default; };
struct SetStyle { model::StyleSettings style; bool operator==(const SetStyle&) const = default; };
struct SetSectionStyle {
  std::uint64_t section = 0;
  model::ParamMap style;
  bool operator==(const SetSectionStyle&) const = default;
};
struct SetPrintTarget { model::PrintTarget target; bool operator==(const SetPrintTarget&) const = default; };
struct SetAssets {
  std::vector<std::string> remove;
  std::vector<std::pair<std::uint64_t, model::Asset>> add;
  bool operator==(const SetAssets&) const = default;
};
}  // namespace change_variants

struct BookChange {
  using SpliceSections = change_variants::SpliceSections;
  using MoveSection = change_variants::MoveSection;
  using SpliceBlocks = change_variants::SpliceBlocks;
  using SetCell = change_variants::SetCell;
  using SetSectionHead = change_variants::SetSectionHead;
  using SetMetadata = change_variants::SetMetadata;
  using SetStyle = change_variants::SetStyle;
  using SetSectionStyle = change_variants::SetSectionStyle;
  using SetPrintTarget = change_variants::SetPrintTarget;
  using SetAssets = change_variants::SetAssets;

  using Value = std::variant<SpliceSections, MoveSection, SpliceBlocks, SetCell, SetSectionHead,
                             SetMetadata, SetStyle, SetSectionStyle, SetPrintTarget, SetAssets>;
  Value value;

  BookChange() = default;
  template <typename V, typename = std::enable_if_t<std::is_constructible_v<Value, V&&>>>
  BookChange(V&& v) : value(std::forward<V>(v)) {}
  bool operator==(const BookChange&) const = default;
};

}  // namespace marrowleaf::app

#include <memory>

#include "app_api/op_error.h"
#include "base/result.h"

namespace marrowleaf::app {

using SharedPictures = std::shared_ptr<const std::vector<model::Asset>>;

// What changes work on: the open project's exclusive book, its section ids (one per section),
// its shared picture list (replaced as a whole), the section id counter and the print target.
struct ChangeContext {
  model::Book& book;
  std::vector<std::uint64_t>& section_ids;
  SharedPictures& pictures;
  std::uint64_t& section_id_counter;
  model::PrintTarget& target;
};

// Applies one change and gives its exact inverse; on an error nothing has changed. A change
// that runs out of memory throws with nothing changed either.
Result<BookChange, OpError> apply_change(ChangeContext& context, BookChange change, Changes& changes);
// Applies the changes in order; gives the inverses in undo order. On an error (or an
// exception) what was applied is undone first.
Result<std::vector<BookChange>, OpError> apply_changes(std::vector<BookChange> list, ChangeContext& context,
                                                       Changes& changes);
// Applies each change with a summary of its own; failures are skipped, inverses dropped.
void revert_changes(std::vector<BookChange> list, ChangeContext& context) noexcept;

void note_section(Changes& changes, std::uint64_t id);
// The noted ids in book order; ids of sections that no longer exist drop out.
void order_changed_sections(Changes& changes, const std::vector<std::uint64_t>& section_ids);

// ASCII letters compared without case.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace marrowleaf::app
