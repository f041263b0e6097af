// JSON form of inline runs: an object tagged by "type", or an array of the tag and the
// members. Runs have no extra map; unknown keys are dropped. What follows the tag is always
// read as buffered content.
#include "records.h"

#include <array>
#include <tuple>
#include <utility>

namespace marrowleaf::model {

namespace {

using I = Inline;

// Reads and writes one inline run through tables indexed by variant. Reading first resolves the
// type tag to an index, then jumps through an array of function pointers to a template instance,
// which fills a fresh variant and stores it in the run only on success. The record tuple, the tag
// names and the alternatives of Inline::Value share that index, so their order must agree. Writing
// goes the other way: the run's index picks the tag name and overload resolution picks the member
// writer.
constexpr FieldSpec<I::Text> kTextFields[] = {field<&I::Text::text>("text", kRequired)};
template <typename Styled>
constexpr FieldSpec<Styled> kStyledFields[] = {field<&Styled::content>("content", kRequired)};
constexpr FieldSpec<I::Link> kLinkFields[] = {
    field<&I::Link::url>("url", kRequired),
    field<&I::Link::content>("content", kRequired),
};
constexpr FieldSpec<I::Footnote> kFootnoteFields[] = {
    field<&I::Footnote::blocks>("blocks", kRequired),
};

// Styled appears in no parameter, so it cannot be deduced and each caller has to name it.
template <typename Styled>
constexpr RecordSpec<Styled> styled(std::string_view expecting, std::string_view array_expecting) {
  return {expecting, array_expecting, kStyledFields<Styled>};
}

// The variants' records, in index order.
constexpr auto kInlineVariants = std::make_tuple(
    RecordSpec<I::Text>{"struct variant Inline::Text", "struct variant Inline::Text with 1 element",
                        kTextFields},
    styled<I::Emphasis>("struct variant Inline::Emphasis",
                        "struct variant Inline::Emphasis with 1 element"),
    styled<I::Strong>("struct variant Inline::Strong", "struct variant Inline::Strong with 1 element"),
    styled<I::SmallCaps>("struct variant Inline::SmallCaps",
                         "struct variant Inline::SmallCaps with 1 element"),
    styled<I::Redacted>("struct variant Inline::Redacted",
                        "struct variant Inline::Redacted with 1 element"),
    styled<I::Superscript>("struct variant Inline::Superscript",
                           "struct variant Inline::Superscript with 1 element"),
    styled<I::Subscript>("struct variant Inline::Subscript",
                         "struct variant Inline::Subscript with 1 element"),
    RecordSpec<I::Link>{"struct variant Inline::Link", "struct variant Inline::Link with 2 elements",
                        kLinkFields},
    RecordSpec<I::Footnote>{"struct variant Inline::Footnote",
                            "struct variant Inline::Footnote with 1 element", kFootnoteFields},
    RecordSpec<I::LineBreak>{"unit variant Inline::LineBreak", "unit variant Inline::LineBreak", {}});

// Variant I from the object's members ("type" passed over) or from the elements after the tag.
template <std::size_t Index>
ReadStatus read_variant_object(const json::Object& object, Inline& out) {
  // The fields go into a local, so a failed read leaves out.value as it was: a Link with a good
  // url but bad content never shows up half filled.
  std::variant_alternative_t<Index, Inline::Value> variant;
  auto status = read_object_fields(object, variant, std::get<Index>(kInlineVariants), ReadMode::Buffered,
                                   "type");
  if (status) out.value.emplace<Index>(std::move(variant));
  return status;
}

// The caller has already cut off the tag, so an array of three elements reaches the Link reader as
// two.
template <std::size_t Index>
ReadStatus read_variant_array(std::span<const json::Value> items, Inline& out) {
  std::variant_alternative_t<Index, Inline::Value> variant;
  auto status = read_array_fields(items, variant, std::get<Index>(kInlineVariants), ReadMode::Buffered);
  if (status) out.value.emplace<Index>(std::move(variant));
  return status;
}

// Makes one pointer per index, all with the same signature, which lets an index known only at run
// time select a variant fixed at compile time. Entry 7 reads a Link, entry 8 a Footnote.
template <std::size_t... Index>
constexpr auto object_readers(std::index_sequence<Index...>) {
  return std::array<ReadStatus (*)(const json::Object&, Inline&), sizeof...(Index)>{
      &read_variant_object<Index>...};
}
template <std::size_t... Index>
constexpr auto array_readers(std::index_sequence<Index...>) {
  return std::array<ReadStatus (*)(std::span<const json::Value>, Inline&), sizeof...(Index)>{
      &read_variant_array<Index>...};
}
// A variant count larger than the record tuple fails to compile here, because std::get rejects the
// index.
constexpr auto kObjectReaders = object_readers(std::make_index_sequence<kInlineVariantCount>{});
constexpr auto kArrayReaders = array_readers(std::make_index_sequence<kInlineVariantCount>{});

void write_inline_members(json::Writer& w, const I::Text& t) { write_string_member(w, "text", t.text); }
void write_inline_members(json::Writer& w, const I::Link& l) {
  write_string_member(w, "url", l.url);
  w.key("content");
  write_json(w, l.content);
}
void write_inline_members(json::Writer& w, const I::Footnote& f) {
  w.key("blocks");
  write_json(w, f.blocks);
}
void write_inline_members(json::Writer&, const I::LineBreak&) {}
// Fallback for the variants whose only member is content. The plain overloads above win for their
// own types, since a non-template is preferred on an equal match. A new variant without content
// needs its own overload, or this one fails to compile.
template <typename Styled>
void write_inline_members(json::Writer& w, const Styled& s) {
  w.key("content");
  write_json(w, s.content);
}

}  // namespace

ReadStatus read_value(const json::Value& v, Inline& out, ReadMode mode) {
  std::size_t index = 0;
  auto status = read_type_tag(v, kInlineTypeNames, "variant index 0 <= i < 10",
                              "internally tagged enum Inline", index, mode);
  // The index may be used on the tables below only after the tag has been accepted.
  if (!status) return status;
  if (v.is_object()) return kObjectReaders[index](v.as_object(), out);
  // Relies on the tag read having accepted an array with at least one element: subspan(1) needs
  // the tag to be there.
  return kArrayReaders[index](std::span<const json::Value>(v.as_array()).subspan(1), out);
}

void write_json(json::Writer& w, const Inline& run) {
  w.begin_object();
  // Output is in object form even for a run that was read from an array.
  write_string_member(w, "type", kInlineTypeNames[run.index()]);
  std::visit([&w](const auto& variant) { write_inline_members(w, variant); }, run.value);
  w.end_object();
}

}  // namespace marrowleaf::model
