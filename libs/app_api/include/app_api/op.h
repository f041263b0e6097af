// The eighteen edit operations the web interface sends in one batch, as plain values; their
// meaning (checks and the book changes they make) is in ops.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app_api/op_error.h"
#include "model/block.h"
#include "model/inline.h"
#include "model/json.h"
#include "model/metadata.h"
#include "model/section.h"

namespace marrowleaf::app {

// Carries one edit of the book as data: each struct in op_variants holds the arguments of one
// operation, and Op wraps any one of them in a variant. Code that receives an Op asks which
// alternative it holds with is or get_if, then reads the fields. The fields are unchecked here, so
// a section, block or level in them may not exist in the book. The position of a type in the
// variant also ties it to its tag and name, so order matters.
enum class WrapForm : std::uint8_t { BlockQuote, Verse };

namespace op_variants {
using Inlines = std::vector<model::Inline>;
struct MoveSection { std::uint64_t from = 0; std::uint64_t to = 0; bool operator==(const MoveSection&) const = default; };
// A title of none and an empty title are different values and compare unequal.
struct SplitSection { BlockRef at; std::optional<std::string> title; bool operator==(const SplitSection&) const = default; };
struct MergeSections { std::uint64_t section = 0; bool operator==(const MergeSections&) const = default; };
struct MergeSectionsKeepTitle {
  std::uint64_t section = 0;
  std::uint8_t level = 1;
  bool operator==(const MergeSectionsKeepTitle&) const = default;
};
struct SetBlockKind { BlockRef at; std::optional<std::uint8_t> level; bool operator==(const SetBlockKind&) const = default; };
// With only `at` filled in, this covers one block and wraps it as a block quote. Nothing here
// stops a count of 0 or one running past the section's end.
struct WrapBlocks {
  BlockRef at;
  std::uint64_t count = 1;
  WrapForm form = WrapForm::BlockQuote;
  bool operator==(const WrapBlocks&) const = default;
};
struct EditNested {
  BlockRef at;
  std::uint64_t child = 0;
  Inlines content;
  bool operator==(const EditNested&) const = default;
};
// A value of none is distinct from a value that holds JSON null, so code passing this on must keep
// the two apart.
struct SetSectionDesign {
  std::uint64_t section = 0;
  std::string name;
  std::optional<model::json::Value> value;
  bool operator==(const SetSectionDesign&) const = default;
};
struct SetKindDesign {
  std::string kind;
  std::string name;
  std::optional<model::json::Value> value;
  bool operator==(const SetKindDesign&) const = default;
};
struct SetSectionKind {
  std::uint64_t section = 0;
  model::SectionKind kind = model::SectionKind::Chapter;
  bool operator==(const SetSectionKind&) const = default;
};
struct SetSectionTitle {
  std::uint64_t section = 0;
  std::optional<std::string> title;
  bool operator==(const SetSectionTitle&) const = default;
};
struct SetSectionNumbering {
  std::uint64_t section = 0;
  model::Numbering numbering;
  bool operator==(const SetSectionNumbering&) const = default;
};
struct EditParagraph { BlockRef at; Inlines content; bool operator==(const EditParagraph&) const = default; };
struct EditTableCell {
  BlockRef at;
  std::uint64_t row = 0;
  std::uint64_t cell = 0;
  Inlines content;
  bool operator==(const EditTableCell&) const = default;
};
struct InsertBlock { BlockRef at; model::Block block; bool operator==(const InsertBlock&) const = default; };
struct RemoveBlock { BlockRef at; bool operator==(const RemoveBlock&) const = default; };
// Placement, side and alt have no absent state: an op built from `at` alone carries Inline,
// Outside and an empty alt, exactly like one that asks for them. Width and caption can be none,
// and a caption of none differs from an empty one.
struct SetImage {
  BlockRef at;
  std::optional<std::uint8_t> width;
  model::Placement placement = model::Placement::Inline;
  model::Side side = model::Side::Outside;
  std::string alt;
  std::optional<Inlines> caption;
  bool operator==(const SetImage&) const = default;
};
struct SetMetadata { model::Metadata metadata; bool operator==(const SetMetadata&) const = default; };
}  // namespace op_variants

struct Op {
  using MoveSection = op_variants::MoveSection;
  using SplitSection = op_variants::SplitSection;
  using MergeSections = op_variants::MergeSections;
  using MergeSectionsKeepTitle = op_variants::MergeSectionsKeepTitle;
  using SetBlockKind = op_variants::SetBlockKind;
  using WrapBlocks = op_variants::WrapBlocks;
  using EditNested = op_variants::EditNested;
  using SetSectionDesign = op_variants::SetSectionDesign;
  using SetKindDesign = op_variants::SetKindDesign;
  using SetSectionKind = op_variants::SetSectionKind;
  using SetSectionTitle = op_variants::SetSectionTitle;
  using SetSectionNumbering = op_variants::SetSectionNumbering;
  using EditParagraph = op_variants::EditParagraph;
  using EditTableCell = op_variants::EditTableCell;
  using InsertBlock = op_variants::InsertBlock;
  using RemoveBlock = op_variants::RemoveBlock;
  using SetImage = op_variants::SetImage;
  using SetMetadata = op_variants::SetMetadata;

  // In the order of the wire tags (the index is the tag's position).
  using Value = std::variant<MoveSection, SplitSection, MergeSections, MergeSectionsKeepTitle,
                             SetBlockKind, WrapBlocks, EditNested, SetSectionDesign, SetKindDesign,
                             SetSectionKind, SetSectionTitle, SetSectionNumbering, EditParagraph,
                             EditTableCell, InsertBlock, RemoveBlock, SetImage, SetMetadata>;
  // The index counts from 0: SetBlockKind is 4 and SetMetadata 17. Inserting or moving an
  // alternative shifts the later ones, so both name tables must change in step.
  Value value;

  // Gives the first alternative, a MoveSection from 0 to 0, and not an empty state.
  Op() = default;
  // Lets a plain variant struct convert to an Op implicitly. Without the constraint this template
  // would beat the copy constructor for a non-const Op and try to build the variant from an Op.
  template <typename V, typename = std::enable_if_t<std::is_constructible_v<Value, V&&>>>
  Op(V&& v) : value(std::forward<V>(v)) {}

  template <typename V>
  bool is() const { return std::holds_alternative<V>(value); }
  // Null when another alternative is held. The pointer leads into this Op, so it must not outlive
  // it or a change of alternative.
  template <typename V>
  const V* get_if() const { return std::get_if<V>(&value); }
  // Ops of different alternatives are unequal even when their fields match.
  bool operator==(const Op&) const = default;
};

// Must equal the number of alternatives in Op::Value, since it sizes both tables; nothing here
// checks that at compile time.
inline constexpr std::size_t kOpCount = 18;
// The wire tags ("move-section" … "set-metadata") and variant names ("MoveSection" …), in order.
extern const char* const kOpTags[kOpCount];
extern const char* const kOpVariantNames[kOpCount];
// "block-quote", "verse".
extern const char* const kWrapFormNames[2];

}  // namespace marrowleaf::app
