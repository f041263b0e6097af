// Edit operations from the "ops" argument: tagged by "type" (a word only), fields of the
// chosen operation read in key order, unknown keys refused; or the array of tag and fields.
#include "bridge/codecs/args_read.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "model/json_text.h"
#include "model/record_read.h"
#include "strict_record.h"

namespace marrowleaf::desktop {

namespace {

using model::ReadMode;
using model::ReadStatus;
using model::read_failure;
using Inlines = std::vector<model::Inline>;

// --- Field values ---------------------------------------------------------------------------
// Everything inside an operation is read as content of a record: variant numbers are tags of
// blocks and runs, surplus array elements are counted against the members.

// Scalars, runs, blocks, names, numbering and metadata: as the book file reads them.
template <typename T>
ReadStatus field_value(const json::Value& v, T& out) {
  // The fallback for types without an overload of their own. The overloads below are more
  // specific, so the compiler prefers them for raw JSON, wrap forms, block references and
  // optionals.
  return model::read_value(v, out, ReadMode::Buffered);
}
ReadStatus field_value(const json::Value& v, json::Value& out) {
  // Whatever JSON stands here is accepted, so this reader cannot fail.
  model::take_or_copy(v, out);
  return ok_unit();
}
ReadStatus field_value(const json::Value& v, app::WrapForm& out) {
  std::size_t index = 0;
  // read_enum gives a position in kWrapFormNames, and the cast takes it as the enum's value. The
  // names must therefore stand in the order of the enumerators, counted from 0. On failure the
  // output is left alone.
  auto status = model::read_enum(v, app::kWrapFormNames, index, ReadMode::Buffered);
  if (status) out = static_cast<app::WrapForm>(index);
  return status;
}

// The order here is also the order of the array form: [2, 5] is section 2, block 5.
constexpr model::FieldSpec<app::BlockRef> kBlockRefFields[] = {
    model::field<&app::BlockRef::section>("section", model::kRequired),
    model::field<&app::BlockRef::block>("block", model::kRequired),
};
constexpr model::RecordSpec<app::BlockRef> kBlockRef{"struct BlockRef", "struct BlockRef with 2 elements",
                                                     kBlockRefFields};

ReadStatus field_value(const json::Value& v, app::BlockRef& out) {
  return model::read_record(v, out, kBlockRef, ReadMode::Buffered);
}

// Optional fields: null or absent give none.
template <typename T>
ReadStatus field_value(const json::Value& v, std::optional<T>& out) {
  // Null has to be caught before emplace, which would already have given the optional a value. An
  // absent key never gets here and leaves the member as it was constructed.
  if (v.is_null()) {
    out.reset();
    return ok_unit();
  }
  return field_value(v, out.emplace());
}

// Makes a plain function for one member, of the shape a FieldSpec can point to. The mode is
// ignored because the field_value overloads settle it themselves.
template <auto Ptr>
ReadStatus read_member(const json::Value& v, typename model::detail::MemberOf<Ptr>::Class& record,
                       ReadMode) {
  return field_value(v, record.*Ptr);
}

template <auto Ptr>
constexpr model::FieldSpec<typename model::detail::MemberOf<Ptr>::Class> op_field(std::string_view key,
                                                                                  bool required) {
  return {key, required, &read_member<Ptr>};
}

// --- The operations' fields, in declaration order ------------------------------------------------

using Op = app::Op;
constexpr bool kReq = model::kRequired;
// This only lets the key be missing. Whether an explicit null is accepted depends on the member's
// type: a std::optional takes it as none, other types leave it to their own reader.
constexpr bool kOpt = model::kOptional;  // optional, or taking its default

// In this and the following tables the order of the entries is the order of the array form after
// the tag, so [tag, 3, 0] moves from 3 to 0. Swapping two entries changes what such arrays mean.
constexpr model::FieldSpec<Op::MoveSection> kMoveSection[] = {
    op_field<&Op::MoveSection::from>("from", kReq), op_field<&Op::MoveSection::to>("to", kReq)};
constexpr model::FieldSpec<Op::SplitSection> kSplitSection[] = {
    op_field<&Op::SplitSection::at>("at", kReq), op_field<&Op::SplitSection::title>("title", kOpt)};
constexpr model::FieldSpec<Op::MergeSections> kMergeSections[] = {
    op_field<&Op::MergeSections::section>("section", kReq)};
constexpr model::FieldSpec<Op::MergeSectionsKeepTitle> kMergeKeepTitle[] = {
    op_field<&Op::MergeSectionsKeepTitle::section>("section", kReq),
    op_field<&Op::MergeSectionsKeepTitle::level>("level", kOpt)};
constexpr model::FieldSpec<Op::SetBlockKind> kSetBlockKind[] = {
    op_field<&Op::SetBlockKind::at>("at", kReq), op_field<&Op::SetBlockKind::level>("level", kOpt)};
// The optional count stands between two required fields, so in the array form it still holds its
// position: tag, at, count, form.
constexpr model::FieldSpec<Op::WrapBlocks> kWrapBlocks[] = {
    op_field<&Op::WrapBlocks::at>("at", kReq), op_field<&Op::WrapBlocks::count>("count", kOpt),
    op_field<&Op::WrapBlocks::form>("form", kReq)};
constexpr model::FieldSpec<Op::EditNested> kEditNested[] = {
    op_field<&Op::EditNested::at>("at", kReq), op_field<&Op::EditNested::child>("child", kReq),
    op_field<&Op::EditNested::content>("content", kReq)};
constexpr model::FieldSpec<Op::SetSectionDesign> kSetSectionDesign[] = {
    op_field<&Op::SetSectionDesign::section>("section", kReq),
    op_field<&Op::SetSectionDesign::name>("name", kReq),
    op_field<&Op::SetSectionDesign::value>("value", kOpt)};
constexpr model::FieldSpec<Op::SetKindDesign> kSetKindDesign[] = {
    op_field<&Op::SetKindDesign::kind>("kind", kReq), op_field<&Op::SetKindDesign::name>("name", kReq),
    op_field<&Op::SetKindDesign::value>("value", kOpt)};
constexpr model::FieldSpec<Op::SetSectionKind> kSetSectionKind[] = {
    op_field<&Op::SetSectionKind::section>("section", kReq),
    op_field<&Op::SetSectionKind::kind>("kind", kReq)};
constexpr model::FieldSpec<Op::SetSectionTitle> kSetSectionTitle[] = {
    op_field<&Op::SetSectionTitle::section>("section", kReq),
    op_field<&Op::SetSectionTitle::title>("title", kOpt)};
constexpr model::FieldSpec<Op::SetSectionNumbering> kSetSectionNumbering[] = {
    op_field<&Op::SetSectionNumbering::section>("section", kReq),
    op_field<&Op::SetSectionNumbering::numbering>("numbering", kReq)};
constexpr model::FieldSpec<Op::EditParagraph> kEditParagraph[] = {
    op_field<&Op::EditParagraph::at>("at", kReq), op_field<&Op::EditParagraph::content>("content", kReq)};
constexpr model::FieldSpec<Op::EditTableCell> kEditTableCell[] = {
    op_field<&Op::EditTableCell::at>("at", kReq), op_field<&Op::EditTableCell::row>("row", kReq),
    op_field<&Op::EditTableCell::cell>("cell", kReq),
    op_field<&Op::EditTableCell::content>("content", kReq)};
constexpr model::FieldSpec<Op::InsertBlock> kInsertBlock[] = {
    op_field<&Op::InsertBlock::at>("at", kReq), op_field<&Op::InsertBlock::block>("block", kReq)};
constexpr model::FieldSpec<Op::RemoveBlock> kRemoveBlock[] = {op_field<&Op::RemoveBlock::at>("at", kReq)};
constexpr model::FieldSpec<Op::SetImage> kSetImage[] = {
    op_field<&Op::SetImage::at>("at", kReq),
    op_field<&Op::SetImage::width>("width", kOpt),
    op_field<&Op::SetImage::placement>("placement", kOpt),
    op_field<&Op::SetImage::side>("side", kOpt),
    op_field<&Op::SetImage::alt>("alt", kOpt),
    op_field<&Op::SetImage::caption>("caption", kOpt)};
constexpr model::FieldSpec<Op::SetMetadata> kSetMetadata[] = {
    op_field<&Op::SetMetadata::metadata>("metadata", kReq)};

constexpr auto kFields = std::make_tuple(
    std::span(kMoveSection), std::span(kSplitSection), std::span(kMergeSections), std::span(kMergeKeepTitle),
    std::span(kSetBlockKind), std::span(kWrapBlocks), std::span(kEditNested), std::span(kSetSectionDesign),
    std::span(kSetKindDesign), std::span(kSetSectionKind), std::span(kSetSectionTitle),
    std::span(kSetSectionNumbering), std::span(kEditParagraph), std::span(kEditTableCell),
    std::span(kInsertBlock), std::span(kRemoveBlock), std::span(kSetImage), std::span(kSetMetadata));
// Checks the number of tables only. A table in the wrong place fails to compile in read_variant,
// where its span must convert to that of the alternative's own type. The order of app::kOpTags has
// no such check here and must be kept in step by hand.
static_assert(std::tuple_size_v<decltype(kFields)> == app::kOpCount);

// "struct variant Op::EditTableCell with 4 elements"
std::string array_expecting(std::size_t index, std::size_t fields) {
  // The count is the number of fields without the tag, and a single field gives "with 1 element".
  std::string out = "struct variant Op::";
  out += app::kOpVariantNames[index];
  out += " with ";
  out += std::to_string(fields);
  out += fields == 1 ? " element" : " elements";
  return out;
}

template <std::size_t I>
ReadStatus read_variant(const json::Value& v, Op& out) {
  using Variant = std::variant_alternative_t<I, Op::Value>;
  const std::span<const model::FieldSpec<Variant>> fields = std::get<I>(kFields);
  Variant variant;
  if (v.is_object()) {
    // Passing "type" lets the strict reader pass over the tag, which is not among the fields and
    // would otherwise be refused as an unknown key.
    if (auto status = read_strict_object(v.as_object(), variant, fields, ReadMode::Buffered, "type"); !status)
      return status;
  } else {
    // Held in a named local because the record spec only views the text, which must outlive the
    // read below.
    const std::string expecting = array_expecting(I, fields.size());
    const model::RecordSpec<Variant> record{"", expecting, fields};
    // Drops the tag at element 0, so that the first remaining element lines up with the first
    // field: [tag, 2] hands over just [2].
    auto items = std::span<const json::Value>(v.as_array()).subspan(1);
    if (auto status = model::read_array_fields(items, variant, record, ReadMode::Buffered); !status)
      return status;
  }
  out.value.template emplace<I>(std::move(variant));
  return ok_unit();
}

// Turns the compile-time index of read_variant into a table of function pointers, so that an index
// known only at run time can choose the right instance.
template <std::size_t... I>
constexpr auto variant_readers(std::index_sequence<I...>) {
  return std::array<ReadStatus (*)(const json::Value&, Op&), sizeof...(I)>{&read_variant<I>...};
}
constexpr auto kReaders = variant_readers(std::make_index_sequence<app::kOpCount>{});

// The tag gives the index, and the index chooses the reader. The status must be checked in
// between, since after a failed tag the index is still 0 and would select the first operation.
ReadStatus read_one(const json::Value& v, Op& out) {
  std::size_t index = 0;
  // Tree mode: an operation's tag is a word, never a variant number.
  auto status = model::read_type_tag(v, app::kOpTags, "", "internally tagged enum Op", index, ReadMode::Tree);
  if (!status) return status;
  return kReaders[index](v, out);
}

}  // namespace

ReadResult<Op> read_op(const json::Value& value) {
  // The depth is checked before anything is read, because the readers descend into nested blocks
  // and runs by recursion.
  if (deeper_than(value, kMaxArgumentDepth)) return err(std::string("recursion limit exceeded"));
  Op op;
  if (auto status = read_one(value, op); !status) return err(argument_message(std::move(status).error()));
  return op;
}

namespace {

// With `take`, each element is taken apart as it is read and then freed, while its nodes are
// still at hand; what it held goes to the operation.
ReadResult<std::vector<Op>> read_op_list(const json::Value& value, bool take) {
  // A null argument also ends here, and argument_message words it as a unit value.
  if (!value.is_array()) return err(argument_message(model::invalid_type(value, "a sequence")));
  std::vector<Op> ops;
  ops.reserve(value.as_array().size());
  for (const auto& item : value.as_array()) {
    // The first element that fails ends the whole read and the operations before it are discarded,
    // so a caller never gets part of a list.
    if (auto status = read_one(item, ops.emplace_back()); !status)
      return err(argument_message(std::move(status).error()));
    // The cast is allowed because take is true only for read_parsed_ops, whose value is not const.
    // Elements are replaced and not removed, so the loop's iterators stay valid.
    if (take) const_cast<json::Value&>(item) = json::Value();
  }
  return ops;
}

}  // namespace

// Leaves the caller's tree untouched, for callers that still need it afterwards.
ReadResult<std::vector<Op>> read_ops(const json::Value& value) {
  if (deeper_than(value, kMaxArgumentDepth)) return err(std::string("recursion limit exceeded"));
  return read_op_list(value, false);
}

// Consumes the tree: it is empty afterwards, whether the read succeeded or not.
ReadResult<std::vector<Op>> read_parsed_ops(json::Value&& value) {
  // Stands in for the depth check at run time: a tree from the parser cannot be deeper than the
  // argument limit. A tree built in some other way must not be passed here, as its depth would go
  // unchecked.
  static_assert(json::kMaxParseDepth <= kMaxArgumentDepth);
  // Must be a named object, so that it lives until the read below is done. A temporary would be
  // gone before the first element.
  const model::TakingRead taking;
  ReadResult<std::vector<Op>> ops = read_op_list(value, true);
  value = json::Value();  // what the operations did not take
  return ops;
}

// Reads by the same rules as the "at" inside an operation, as content of a record.
ReadResult<app::BlockRef> read_op_block_ref(const json::Value& value) {
  app::BlockRef at;
  if (auto status = field_value(value, at); !status) return err(argument_message(std::move(status).error()));
  return at;
}

// The "at" of a command: a longer array is reported as a plain array, not as content.
ReadResult<app::BlockRef> read_arg_block_ref(const json::Value& value) {
  app::BlockRef at;
  if (auto status = model::read_record(value, at, kBlockRef, ReadMode::Tree); !status)
    return err(argument_message(std::move(status).error()));
  return at;
}

}  // namespace marrowleaf::desktop
