// The reader framework of the book's records: the reader's message texts, the readers of
// scalars, lists, maps and plain enumerations, and one generic reader of records from a field
// table, so that every record visits keys and settles missing members the same way.
#pragma once

#include <bitset>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "model/json.h"
#include "model/style.h"

namespace marrowleaf::model {

// Tree: the record is read straight from the value tree (a book, its sections, a section's
// blocks, an epigraph's runs). Buffered: the record stands inside a block or a run; there a tag
// may be a number, a plain enumeration's object may hold an empty object, and a surplus array
// element is reported against the number of members.
enum class ReadMode : std::uint8_t { Tree, Buffered };

using ReadStatus = Status<std::string>;
using Names = std::span<const char* const>;

// --- Messages -------------------------------------------------------------------------------

// The found value of a message: "null", "boolean `true`", "integer `3`", "floating point `2.0`",
// "string \"x\"", "sequence", "map".
std::string describe(const json::Value& value);
// "invalid type: {found}, expected {expected}", with the found value's description or the
// value itself (only a json::Value: a text passed is taken as the description).
std::string invalid_type(std::string_view found, std::string_view expected);
template <typename V>
  requires std::same_as<V, json::Value>
std::string invalid_type(const V& found, std::string_view expected) {
  return invalid_type(describe(found), expected);
}
// "invalid value: {found}, expected {expected}"
std::string invalid_value(std::string_view found, std::string_view expected);
template <typename V>
  requires std::same_as<V, json::Value>
std::string invalid_value(const V& found, std::string_view expected) {
  return invalid_value(describe(found), expected);
}
// "invalid length {n}, expected {expected}"
std::string invalid_length(std::size_t n, std::string_view expected);
// "missing field `{key}`", "duplicate field `{key}`"
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown variant `{name}`, expected …" listing the names in order.
std::string unknown_variant(std::string_view name, Names names);
// The text for an array form with surplus elements: "fewer elements in array" read from the
// tree; "1 element in sequence" or "{members} elements in sequence" from a buffer.
std::string surplus_expecting(std::size_t members, ReadMode mode);

inline Err<std::string> read_failure(std::string message) { return err(std::move(message)); }

// --- Reading a tree that is given away ---------------------------------------------------------

// While one lives on this thread, the readers move texts and kept values out of the tree they
// read instead of copying them: for a caller that owns the tree and drops it after reading. The
// tree is left in pieces, whether the read succeeds or not.
class TakingRead {
 public:
  TakingRead() : was_(taking_) { taking_ = true; }
  ~TakingRead() { taking_ = was_; }
  TakingRead(const TakingRead&) = delete;
  TakingRead& operator=(const TakingRead&) = delete;
  static bool active() { return taking_; }

 private:
  static inline thread_local bool taking_ = false;
  bool was_;
};

// `to` gets `from`: moved out of the tree while a TakingRead lives, else copied.
template <typename T>
void take_or_copy(const T& from, T& to) {
  if (TakingRead::active()) {
    to = std::move(const_cast<T&>(from));
  } else {
    to = from;
  }
}

// --- Scalars, maps, plain enumerations and tags ------------------------------------------------

ReadStatus read_value(const json::Value& v, std::string& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, bool& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, std::uint8_t& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, std::uint32_t& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, std::uint64_t& out, ReadMode mode);
// Any number, rounded to the nearest 32-bit float; beyond its range held at the largest one.
ReadStatus read_value(const json::Value& v, float& out, ReadMode mode);
// Any value, kept as it is.
ReadStatus read_value(const json::Value& v, json::Value& out, ReadMode mode);
// A map of JSON values (parameter maps): an object only.
ReadStatus read_value(const json::Value& v, json::Object& out, ReadMode mode);
// Kind groups: an object whose every member is a parameter map.
ReadStatus read_value(const json::Value& v, KindParams& out, ReadMode mode);

// A plain enumeration: its word, or an object whose single key is the word and whose value is
// null (or, in buffered mode, an empty object). Sets `index` to the word's position in `names`.
ReadStatus read_enum(const json::Value& v, Names names, std::size_t& index, ReadMode mode);
// A variant tag: a word, or in buffered mode also the variant's index. `index_expecting` is
// the text for an index too large ("variant index 0 <= i < 9").
ReadStatus read_tag(const json::Value& v, Names names, std::string_view index_expecting,
                    std::size_t& index, ReadMode mode);
// The tag of an internally tagged record: "type" of an object, or the first element of an
// array. Any other value is refused with `expecting`.
ReadStatus read_type_tag(const json::Value& v, Names names, std::string_view index_expecting,
                         std::string_view expecting, std::size_t& index, ReadMode mode);

template <typename T>
ReadStatus read_value(const json::Value& v, std::optional<T>& out, ReadMode mode) {
  if (v.is_null()) {
    out.reset();
    return ok_unit();
  }
  return read_value(v, out.emplace(), mode);
}

template <typename T>
ReadStatus read_value(const json::Value& v, std::vector<T>& out, ReadMode mode) {
  if (!v.is_array()) return read_failure(invalid_type(v, "a sequence"));
  const auto& items = v.as_array();
  out.clear();
  out.reserve(items.size());
  for (const auto& item : items) {
    auto status = read_value(item, out.emplace_back(), mode);
    if (!status) return status;
  }
  return ok_unit();
}

// --- Records --------------------------------------------------------------------------------

// One member of a record: its JSON key, whether reading fails without it (else it keeps the
// value it was built with: its default or absent), and how its value is read into the record.
template <typename T>
struct FieldSpec {
  std::string_view key;
  bool required = false;
  ReadStatus (*read)(const json::Value&, T&, ReadMode) = nullptr;
};

template <typename T>
struct RecordSpec {
  std::string_view expecting;        // "struct Metadata"
  std::string_view array_expecting;  // "struct Metadata with 12 elements"
  std::span<const FieldSpec<T>> fields;  // in declaration order
  // The record's extra map; nullptr for records without one, which drop unknown keys and
  // also accept the array form.
  ExtraMap* (*extra)(T&) = nullptr;
};

namespace detail {
template <auto Ptr>
struct MemberOf;
template <typename C, typename M, M C::*Ptr>
struct MemberOf<Ptr> {
  using Class = C;
};
template <auto Ptr>
ReadStatus read_member(const json::Value& v, typename MemberOf<Ptr>::Class& record,
                       ReadMode mode) {
  return read_value(v, record.*Ptr, mode);
}
}  // namespace detail

// Field table entries: field<&Metadata::title>("title", kRequired).
inline constexpr bool kRequired = true;
inline constexpr bool kOptional = false;
template <auto Ptr>
constexpr FieldSpec<typename detail::MemberOf<Ptr>::Class> field(std::string_view key,
                                                                 bool required) {
  return {key, required, &detail::read_member<Ptr>};
}

// The members of an object: keys visited in the object's (byte) order, `skip` (a tag) passed
// over, unknown keys kept in the extra map or dropped; then the first missing required member
// in declaration order is reported.
template <typename T>
ReadStatus read_object_fields(const json::Object& object, T& out, const RecordSpec<T>& record,
                              ReadMode mode, std::string_view skip = {}) {
  std::bitset<32> seen;
  for (const auto& [key, value] : object) {
    if (!skip.empty() && key == skip) continue;
    std::size_t i = 0;
    while (i < record.fields.size() && record.fields[i].key != key) ++i;
    if (i < record.fields.size()) {
      seen.set(i);
      auto status = record.fields[i].read(value, out, mode);
      if (!status) return status;
    } else if (record.extra != nullptr) {
      take_or_copy(value, (*record.extra(out))[key]);
    }
  }
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    if (record.fields[i].required && !seen.test(i)) return read_failure(missing_field(record.fields[i].key));
  }
  return ok_unit();
}

// The array form: members by position; an early end leaves later members as built unless one
// of them is required; surplus elements are reported after the members are read.
template <typename T>
ReadStatus read_array_fields(std::span<const json::Value> items, T& out,
                             const RecordSpec<T>& record, ReadMode mode) {
  const std::size_t n = record.fields.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= items.size()) {
      if (record.fields[i].required) return read_failure(invalid_length(i, record.array_expecting));
      continue;
    }
    auto status = record.fields[i].read(items[i], out, mode);
    if (!status) return status;
  }
  if (items.size() > n) return read_failure(invalid_length(items.size(), surplus_expecting(n, mode)));
  return ok_unit();
}

// A record from an object, or from an array where the record has no extra map.
template <typename T>
ReadStatus read_record(const json::Value& v, T& out, const RecordSpec<T>& record, ReadMode mode) {
  if (v.is_object()) return read_object_fields(v.as_object(), out, record, mode);
  if (v.is_array() && record.extra == nullptr) return read_array_fields(v.as_array(), out, record, mode);
  return read_failure(invalid_type(v, record.expecting));
}

}  // namespace marrowleaf::model
