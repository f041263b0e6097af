// Blocks: the nine kinds of unit in a section's body (paragraph, heading, scene break, block
// quotation, verse, picture, list, table, page break), the stored table records, and the
// picture and alignment enumerations. Every variant carries an extra map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/inline.h"
#include "model/maps.h"

namespace marrowleaf::model {

// Horizontal alignment of a table column or cell.
enum class Align : std::uint8_t { Left, Center, Right };

// Where a picture is set; `Inline` is the default.
enum class Placement : std::uint8_t { Inline, Beside, Page, Bleed };

// The side of a picture placed beside the text; `Outside` is the default.
enum class Side : std::uint8_t { Outside, Inside, Left, Right };

struct TableColumn {
  Align align = Align::Left;
  ExtraMap extra{};
  bool operator==(const TableColumn&) const = default;
};

struct TableCell {
  std::vector<Inline> content;
  std::uint32_t colspan = 1;
  std::uint32_t rowspan = 1;
  std::optional<Align> align{};  // absent: the alignment of the column the cell starts in
  ExtraMap extra{};
  bool operator==(const TableCell&) const = default;
};

// A table as stored: exactly what was read or built, never checked (the grid makes it regular).
struct Table {
  std::vector<TableColumn> columns{};
  std::uint32_t header_rows = 0;
  std::vector<std::vector<TableCell>> rows;
  std::optional<std::vector<Inline>> caption;
  ExtraMap extra{};
  bool operator==(const Table&) const = default;
};

// The variants of Block, named Block::Paragraph and so on.
namespace block_variants {
struct Paragraph {
  std::vector<Inline> content;
  ExtraMap extra{};
  bool operator==(const Paragraph&) const = default;
};
struct Heading {
  std::uint8_t level = 0;
  std::vector<Inline> content;
  ExtraMap extra{};
  bool operator==(const Heading&) const = default;
};
struct SceneBreak {
  ExtraMap extra{};
  bool operator==(const SceneBreak&) const = default;
};
struct BlockQuote {
  std::vector<Block> blocks;
  ExtraMap extra{};
  bool operator==(const BlockQuote&) const = default;
};
struct Verse {
  std::vector<std::vector<Inline>> lines;  // an empty line separates stanzas
  std::vector<std::uint8_t> indents{};       // entry i is the indent level of line i
  ExtraMap extra{};
  bool operator==(const Verse&) const = default;
};
struct Image {
  std::string asset{};  // a picture id of the project
  std::string alt{};
  std::optional<std::vector<Inline>> caption;
  std::optional<std::uint8_t> width{};  // percent of the text width
  Placement placement = Placement::Inline;
  Side side = Side::Outside;
  ExtraMap extra{};
  bool operator==(const Image&) const = default;
};
struct List {
  bool ordered = false;
  std::vector<std::vector<Block>> items;
  ExtraMap extra{};
  bool operator==(const List&) const = default;
};
struct PageBreak {
  ExtraMap extra{};
  bool operator==(const PageBreak&) const = default;
};
}  // namespace block_variants

struct Block {
  using Paragraph = block_variants::Paragraph;
  using Heading = block_variants::Heading;
  using SceneBreak = block_variants::SceneBreak;
  using BlockQuote = block_variants::BlockQuote;
  using Verse = block_variants::Verse;
  using Image = block_variants::Image;
  using List = block_variants::List;
  using PageBreak = block_variants::PageBreak;

  // Alternatives in the variants' index order (the index is the numeric tag). The table variant
  // is a Table, whose extra map is the block's.
  using Value = std::variant<Paragraph, Heading, SceneBreak, BlockQuote, Verse, Image, List, Table,
                             PageBreak>;
  Value value;

  Block() = default;
  template <typename V, typename = std::enable_if_t<std::is_constructible_v<Value, V&&>>>
  Block(V&& v) : value(std::forward<V>(v)) {}

  std::size_t index() const { return value.index(); }
  template <typename V>
  bool is() const { return std::holds_alternative<V>(value); }
  template <typename V>
  const V* get_if() const { return std::get_if<V>(&value); }
  template <typename V>
  V* get_if() { return std::get_if<V>(&value); }

  // The variant's extra map (for a table, the Table's).
  const ExtraMap& extra() const;
  ExtraMap& extra();

  bool operator==(const Block&) const = default;
};

// Number of Block variants and their JSON tag words, in index order.
inline constexpr std::size_t kBlockVariantCount = 9;
extern const char* const kBlockTypeNames[kBlockVariantCount];

// JSON words of the enumerations, in index order.
extern const char* const kAlignNames[3];
extern const char* const kPlacementNames[4];
extern const char* const kSideNames[4];

}  // namespace marrowleaf::model
