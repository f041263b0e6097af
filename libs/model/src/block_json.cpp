// JSON form of blocks and the stored table records. A block is an object tagged by "type";
// everything inside it is read as buffered content (numeric tags allowed further down), and
// every variant keeps the keys it does not know in its extra map.
#include "records.h"

#include <array>
#include <tuple>
#include <utility>

namespace marrowleaf::model {

namespace {

using B = Block;

// The record specs reach a record's extra map through this hook. It is a template because the
// records it serves are separate types that share only a member named `extra`.
template <typename T>
constexpr ExtraMap* extra_of(T& record) {
  return &record.extra;
}

constexpr FieldSpec<B::Paragraph> kParagraphFields[] = {
    field<&B::Paragraph::content>("content", kRequired),
};
constexpr FieldSpec<B::Heading> kHeadingFields[] = {
    field<&B::Heading::level>("level", kRequired),
    field<&B::Heading::content>("content", kRequired),
};
constexpr FieldSpec<B::BlockQuote> kQuoteFields[] = {
    field<&B::BlockQuote::blocks>("blocks", kRequired),
};
// The writer leaves `indents` out when there are none, so it has to stay optional for such a verse
// to read back.
constexpr FieldSpec<B::Verse> kVerseFields[] = {
    field<&B::Verse::lines>("lines", kRequired),
    field<&B::Verse::indents>("indents", kOptional),
};
// Only the asset is required. Caption and width are written only when set, placement and side only
// when they differ from Inline and Outside, so making one of these required would reject images
// written here.
constexpr FieldSpec<B::Image> kImageFields[] = {
    field<&B::Image::asset>("asset", kRequired),
    field<&B::Image::alt>("alt", kOptional),
    field<&B::Image::caption>("caption", kOptional),
    field<&B::Image::width>("width", kOptional),
    field<&B::Image::placement>("placement", kOptional),
    field<&B::Image::side>("side", kOptional),
};
constexpr FieldSpec<B::List> kListFields[] = {
    field<&B::List::ordered>("ordered", kRequired),
    field<&B::List::items>("items", kRequired),
};
// No member is required, although the writer puts out `columns` and `rows` even when they are
// empty.
constexpr FieldSpec<Table> kTableFields[] = {
    field<&Table::columns>("columns", kOptional),
    field<&Table::header_rows>("header_rows", kOptional),
    field<&Table::rows>("rows", kOptional),
    field<&Table::caption>("caption", kOptional),
};
constexpr FieldSpec<TableColumn> kColumnFields[] = {
    field<&TableColumn::align>("align", kOptional),
};
// A span of 1 and an unset alignment are not written, so a missing span has to mean 1 for a cell
// to survive a write and a read.
constexpr FieldSpec<TableCell> kCellFields[] = {
    field<&TableCell::content>("content", kOptional),
    field<&TableCell::colspan>("colspan", kOptional),
    field<&TableCell::rowspan>("rowspan", kOptional),
    field<&TableCell::align>("align", kOptional),
};

constexpr RecordSpec<TableColumn> kColumn{"struct TableColumn", "", kColumnFields,
                                          &extra_of<TableColumn>};
constexpr RecordSpec<TableCell> kCell{"struct TableCell", "", kCellFields, &extra_of<TableCell>};

// The variants' records, in index order.
constexpr auto kVariants = std::make_tuple(
    RecordSpec<B::Paragraph>{"struct variant Block::Paragraph", "", kParagraphFields,
                             &extra_of<B::Paragraph>},
    RecordSpec<B::Heading>{"struct variant Block::Heading", "", kHeadingFields,
                           &extra_of<B::Heading>},
    RecordSpec<B::SceneBreak>{"struct variant Block::SceneBreak", "", {}, &extra_of<B::SceneBreak>},
    RecordSpec<B::BlockQuote>{"struct variant Block::BlockQuote", "", kQuoteFields,
                              &extra_of<B::BlockQuote>},
    RecordSpec<B::Verse>{"struct variant Block::Verse", "", kVerseFields, &extra_of<B::Verse>},
    RecordSpec<B::Image>{"struct variant Block::Image", "", kImageFields, &extra_of<B::Image>},
    RecordSpec<B::List>{"struct variant Block::List", "", kListFields, &extra_of<B::List>},
    RecordSpec<Table>{"struct Table", "", kTableFields, &extra_of<Table>},
    RecordSpec<B::PageBreak>{"struct variant Block::PageBreak", "", {}, &extra_of<B::PageBreak>});

// Reads the members of variant I from the block's object, "type" passed over.
template <std::size_t I>
ReadStatus read_variant(const json::Object& object, Block& out) {
  // The members are read into a separate variant and moved into `out` only on success, so a failed
  // read leaves the block as it was.
  std::variant_alternative_t<I, Block::Value> variant;
  // The mode is Buffered whatever mode the block itself was read in. Naming "type" here keeps the
  // tag out of the extra map, from which it would be written a second time.
  auto status = read_object_fields(object, variant, std::get<I>(kVariants), ReadMode::Buffered, "type");
  if (status) out.value.emplace<I>(std::move(variant));
  return status;
}

template <std::size_t... I>
constexpr auto variant_readers(std::index_sequence<I...>) {
  return std::array<ReadStatus (*)(const json::Object&, Block&), sizeof...(I)>{&read_variant<I>...};
}
constexpr auto kReaders = variant_readers(std::make_index_sequence<kBlockVariantCount>{});

// Collects what each variant's error messages say was expected, in the same index order, for
// blocks given in array form.
template <std::size_t... I>
constexpr auto variant_expectings(std::index_sequence<I...>) {
  return std::array<std::string_view, sizeof...(I)>{std::get<I>(kVariants).expecting...};
}
constexpr auto kExpectings = variant_expectings(std::make_index_sequence<kBlockVariantCount>{});

// The position of the word in `names` becomes the enumerator, so the words must stand in
// enumerator order: "center" is at index 1 and yields the Align of value 1. `out` changes only on
// success.
template <typename E, std::size_t N>
ReadStatus read_plain_enum(const json::Value& v, E& out, const char* const (&names)[N], ReadMode mode) {
  std::size_t index = 0;
  auto status = read_enum(v, names, index, mode);
  if (status) out = static_cast<E>(index);
  return status;
}

// The reverse of read_plain_enum: the enumerator's value picks the word, so it must be below N.
// Side value 1 writes "inside".
template <typename E, std::size_t N>
void write_enum_member(json::Writer& w, std::string_view key, E value, const char* const (&names)[N]) {
  write_string_member(w, key, names[static_cast<std::size_t>(value)]);
}

// Members at their defaults are dropped to keep tables small: a cell two columns wide and one row
// high gets `colspan` 2 and no `rowspan`.
void write_cell(json::Writer& w, const TableCell& cell) {
  w.begin_object();
  w.key("content");
  write_json(w, cell.content);
  if (cell.colspan != 1) {
    w.key("colspan");
    w.number(static_cast<std::uint64_t>(cell.colspan));
  }
  if (cell.rowspan != 1) {
    w.key("rowspan");
    w.number(static_cast<std::uint64_t>(cell.rowspan));
  }
  // An unset alignment differs from Left: it writes nothing, while an explicit Left is written.
  if (cell.align) write_enum_member(w, "align", *cell.align, kAlignNames);
  // Unknown keys follow the known ones, wherever they stood in the input.
  write_extra(w, cell.extra);
  w.end_object();
}

// The table's members, inside the block's object after its tag.
void write_table_members(json::Writer& w, const Table& t) {
  w.key("columns");
  w.begin_array();
  for (const auto& column : t.columns) {
    w.begin_object();
    // A column's alignment is not optional, so it is written even when it is Left, unlike a
    // cell's.
    write_enum_member(w, "align", column.align, kAlignNames);
    write_extra(w, column.extra);
    w.end_object();
  }
  w.end_array();
  if (t.header_rows != 0) {
    w.key("header_rows");
    w.number(static_cast<std::uint64_t>(t.header_rows));
  }
  w.key("rows");
  w.begin_array();
  // A row is a bare array of cells, so it has no place for extra keys of its own.
  for (const auto& row : t.rows) {
    w.begin_array();
    for (const auto& cell : row) write_cell(w, cell);
    w.end_array();
  }
  w.end_array();
  // A caption that is set but empty is still written, which keeps it apart from no caption.
  if (t.caption) {
    w.key("caption");
    write_json(w, *t.caption);
  }
}

// These overloads write only what lies between the tag and the extra keys, inside an object that
// write_json for Block has opened and will close. std::visit picks the overload, so a new variant
// without one stops the build.
void write_members(json::Writer& w, const B::Paragraph& p) {
  w.key("content");
  write_json(w, p.content);
}
void write_members(json::Writer& w, const B::Heading& h) {
  w.key("level");
  w.number(static_cast<std::uint64_t>(h.level));
  w.key("content");
  write_json(w, h.content);
}
// Nothing but the tag and any extra keys: a plain scene break is {"type":"scene-break"}.
void write_members(json::Writer&, const B::SceneBreak&) {}
void write_members(json::Writer& w, const B::BlockQuote& q) {
  w.key("blocks");
  // Quoted blocks may hold quotes again, so this recurses. The public writers check the depth
  // before any of it starts.
  write_json(w, q.blocks);
}
void write_members(json::Writer& w, const B::Verse& v) {
  w.key("lines");
  write_json(w, v.lines);
  if (!v.indents.empty()) {
    w.key("indents");
    w.begin_array();
    for (auto indent : v.indents) w.number(static_cast<std::uint64_t>(indent));
    w.end_array();
  }
}
void write_members(json::Writer& w, const B::Image& i) {
  write_string_member(w, "asset", i.asset);
  write_string_member(w, "alt", i.alt);
  if (i.caption) {
    w.key("caption");
    write_json(w, *i.caption);
  }
  if (i.width) {
    w.key("width");
    w.number(static_cast<std::uint64_t>(*i.width));
  }
  // The two defaults are tested separately: an image placed beside the text on the outside writes
  // `placement` but no `side`.
  if (i.placement != Placement::Inline) write_enum_member(w, "placement", i.placement, kPlacementNames);
  if (i.side != Side::Outside) write_enum_member(w, "side", i.side, kSideNames);
}
void write_members(json::Writer& w, const B::List& l) {
  w.key("ordered");
  w.boolean(l.ordered);
  w.key("items");
  write_json(w, l.items);
}
void write_members(json::Writer& w, const Table& t) { write_table_members(w, t); }
void write_members(json::Writer&, const B::PageBreak&) {}

}  // namespace

ReadStatus read_value(const json::Value& v, Align& out, ReadMode mode) {
  return read_plain_enum(v, out, kAlignNames, mode);
}

ReadStatus read_value(const json::Value& v, Placement& out, ReadMode mode) {
  return read_plain_enum(v, out, kPlacementNames, mode);
}

ReadStatus read_value(const json::Value& v, Side& out, ReadMode mode) {
  return read_plain_enum(v, out, kSideNames, mode);
}

ReadStatus read_value(const json::Value& v, TableColumn& out, ReadMode mode) {
  return read_record(v, out, kColumn, mode);
}

ReadStatus read_value(const json::Value& v, TableCell& out, ReadMode mode) {
  return read_record(v, out, kCell, mode);
}

ReadStatus read_value(const json::Value& v, Block& out, ReadMode mode) {
  std::size_t index = 0;
  // The tag decides the index, and `mode` matters only for this step. The 9 in the message is
  // spelled out and has to follow kBlockVariantCount.
  auto status = read_type_tag(v, kBlockTypeNames, "variant index 0 <= i < 9",
                              "internally tagged enum Block", index, mode);
  if (!status) return status;
  if (v.is_object()) return kReaders[index](v.as_object(), out);
  // An array is taken apart as far as its tag; no variant accepts the array form.
  return read_failure(invalid_type("sequence", kExpectings[index]));
}

// The tag goes first and the extra keys last. Those must not repeat the tag or a member's key,
// since nothing here filters duplicates.
void write_json(json::Writer& w, const Block& block) {
  w.begin_object();
  write_string_member(w, "type", kBlockTypeNames[block.index()]);
  std::visit([&w](const auto& variant) { write_members(w, variant); }, block.value);
  write_extra(w, block.extra());
  w.end_object();
}

}  // namespace marrowleaf::model
