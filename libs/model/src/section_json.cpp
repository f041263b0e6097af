// JSON form of sections, their kind, numbering (adjacently tagged) and epigraph. A section
// drops keys it does not know; its blocks are read as a section's blocks, its epigraph's runs
// as runs read on their own.
#include "records.h"

namespace marrowleaf::model {

namespace {

// Positions are cast to and from Numbering::Kind, so the order here has to be the order of its
// enumerators.
constexpr const char* kNumberingNames[] = {"auto", "none", "explicit"};
constexpr std::string_view kNumberingExpecting = "adjacently tagged enum Numbering";

constexpr FieldSpec<Epigraph> kEpigraphFields[] = {
    field<&Epigraph::text>("text", kRequired),
    field<&Epigraph::attribution>("attribution", kOptional),
};
constexpr RecordSpec<Epigraph> kEpigraph{"struct Epigraph", "struct Epigraph with 2 elements",
                                         kEpigraphFields};

// The blocks are required, but "numbering" may be missing on reading although write_json always
// writes it.
constexpr FieldSpec<Section> kSectionFields[] = {
    field<&Section::kind>("kind", kRequired),
    field<&Section::title>("title", kOptional),
    field<&Section::numbering>("numbering", kOptional),
    field<&Section::epigraph>("epigraph", kOptional),
    field<&Section::style>("style", kOptional),
    field<&Section::blocks>("blocks", kRequired),
};
// No extra-map accessor is passed, unlike for the style records. The element count in the text is
// written by hand and has to follow the field list.
constexpr RecordSpec<Section> kSection{"struct Section", "struct Section with 6 elements",
                                       kSectionFields};

// The content under "value" (nullptr when absent) of a numbering whose kind is known.
ReadStatus read_numbering_value(const json::Value* content, Numbering& out, ReadMode mode) {
  // Only an explicit numbering carries a number, and there a missing "value" is an error. Auto and
  // none accept a missing or null value and reject any other: {"type":"none","value":3} fails with
  // an invalid type.
  switch (out.kind) {
    case Numbering::Kind::Explicit:
      if (content == nullptr) return read_failure(missing_field("value"));
      return read_value(*content, out.value, mode);
    case Numbering::Kind::Auto:
    case Numbering::Kind::None:
      if (content == nullptr || content->is_null()) return ok_unit();
      return read_failure(invalid_type(*content, out.kind == Numbering::Kind::Auto
                                             ? "unit variant Numbering::Auto"
                                             : "unit variant Numbering::None"));
  }
  return ok_unit();
}

// Going through read_enum means the tag may be "auto" or {"auto": null}. The kind is set only on
// success, and it must be set before read_numbering_value, which switches on it.
ReadStatus read_numbering_kind(const json::Value& tag, Numbering& out, ReadMode mode) {
  std::size_t index = 0;
  auto status = read_enum(tag, kNumberingNames, index, mode);
  if (status) out.kind = static_cast<Numbering::Kind>(index);
  return status;
}

}  // namespace

// The cast is valid because read_enum succeeds only with a position inside the name table.
ReadStatus read_value(const json::Value& v, SectionKind& out, ReadMode mode) {
  std::size_t index = 0;
  auto status = read_enum(v, kSectionKindNames, index, mode);
  if (status) out = static_cast<SectionKind>(index);
  return status;
}

// Adjacently tagged: "type" and "value" are looked up, other keys ignored. "type" sorts before
// "value", so the tag is always read first, as it is in the array form [type, value].
ReadStatus read_value(const json::Value& v, Numbering& out, ReadMode mode) {
  // Starting from the default keeps a number from an earlier use of `out` from surviving under a
  // kind that reads none. It also means that a failed read does not keep the old numbering.
  out = Numbering{};
  if (v.is_object()) {
    const json::Value* tag = v.find("type");
    if (tag == nullptr) return read_failure(missing_field("type"));
    auto status = read_numbering_kind(*tag, out, mode);
    if (!status) return status;
    // An absent key arrives as nullptr, and the kind decides whether that is allowed.
    return read_numbering_value(v.find("value"), out, mode);
  }
  if (v.is_array()) {
    const auto& items = v.as_array();
    if (items.empty()) return read_failure(invalid_length(0, kNumberingExpecting));
    // The tag is read before the length is checked, so ["bogus"] reports an unknown variant and
    // not a length of 1.
    auto status = read_numbering_kind(items[0], out, mode);
    if (!status) return status;
    // The array form needs both elements: ["auto"] fails with length 1, though {"type":"auto"} is
    // accepted as an object. ["auto", null] passes.
    if (items.size() < 2) return read_failure(invalid_length(1, kNumberingExpecting));
    status = read_numbering_value(&items[1], out, mode);
    if (!status) return status;
    // Surplus elements are reported last, after the first two have been read; `out` is already
    // filled by then.
    if (items.size() > 2) return read_failure(invalid_length(items.size(), surplus_expecting(2, mode)));
    return ok_unit();
  }
  return read_failure(invalid_type(v, kNumberingExpecting));
}

ReadStatus read_value(const json::Value& v, Epigraph& out, ReadMode mode) {
  return read_record(v, out, kEpigraph, mode);
}

ReadStatus read_value(const json::Value& v, Section& out, ReadMode mode) {
  return read_record(v, out, kSection, mode);
}

// Members are written in the order of kSectionFields. Title, epigraph and style are left out when
// they hold nothing, while the blocks are written even when empty, because the reader requires the
// key.
void write_json(json::Writer& w, const Section& s) {
  w.begin_object();
  write_string_member(w, "kind", kSectionKindNames[static_cast<std::size_t>(s.kind)]);
  write_optional_member(w, "title", s.title);
  w.key("numbering");
  w.begin_object();
  write_string_member(w, "type", kNumberingNames[static_cast<std::size_t>(s.numbering.kind)]);
  // The number is written for an explicit kind only; the reader would reject it under auto or
  // none.
  if (s.numbering.kind == Numbering::Kind::Explicit) {
    w.key("value");
    w.number(static_cast<std::uint64_t>(s.numbering.value));
  }
  w.end_object();
  if (s.epigraph) {
    w.key("epigraph");
    w.begin_object();
    w.key("text");
    write_json(w, s.epigraph->text);
    write_optional_member(w, "attribution", s.epigraph->attribution);
    w.end_object();
  }
  if (!s.style.empty()) {
    w.key("style");
    write_map(w, s.style);
  }
  w.key("blocks");
  write_json(w, s.blocks);
  w.end_object();
}

}  // namespace marrowleaf::model
