// The reader framework's message texts and the readers of scalars, maps, plain enumerations
// and variant tags. Texts are fixed: they reach the user inside "invalid JSON: …".
#include "model/read.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/number_format.h"

namespace marrowleaf::model {

namespace {

// The buffer of 24 holds the 20 digits of the largest 64-bit value, so to_chars cannot run out of
// room and its error code needs no look.
void append_decimal(std::string& out, std::uint64_t u) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, u);
  out.append(buf, r.ptr);
}

void append_hex(std::string& out, unsigned u) {
  char buf[8];
  auto r = std::to_chars(buf, buf + sizeof buf, u, 16);
  out.append(buf, r.ptr);
}

// A string as the found value shows it: in double quotes, with quotation marks, backslashes
// and control characters (C0, DEL and C1) escaped.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    // 0x100 lies above every byte value and so means "no control character found"; the NUL byte
    // has already been handled by the switch.
    unsigned control = 0x100;
    if (c < 0x20 || c == 0x7f) {
      control = c;
    } else if (c == 0xc2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        control = next;
        ++i;
      }
    }
    if (control != 0x100) {
      out += "\\u{";
      append_hex(out, control);
      out += '}';
    } else {
      // Bytes of other multi-byte characters pass through one at a time, which keeps the
      // characters whole in the output.
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// Linear search with an exact, case-sensitive match. `index` is written only on success; a failure
// carries the text that lists the accepted names.
ReadStatus lookup(std::string_view name, Names names, std::size_t& index) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The first byte settles most candidates without measuring the name.
    if (!name.empty() && names[i][0] != name[0]) continue;
    if (name == names[i]) {
      index = i;
      return ok_unit();
    }
  }
  return read_failure(unknown_variant(name, names));
}

// Shared by the u8, u32 and u64 readers. An integer outside the range is an invalid value,
// anything else an invalid type: for u8, 300 and -1 fail as values, while 1.5, 1.0 held as a
// float, or a string fail as types. `out` changes only on success.
template <typename U>
ReadStatus read_unsigned(const json::Value& v, U& out, std::string_view expecting) {
  if (v.is_unsigned()) {
    // The comparison has to come before the cast, which would otherwise reduce 300 to 44 for a u8.
    if (v.as_unsigned() > std::numeric_limits<U>::max()) return read_failure(invalid_value(v, expecting));
    out = static_cast<U>(v.as_unsigned());
    return ok_unit();
  }
  if (v.is_negative()) return read_failure(invalid_value(v, expecting));
  return read_failure(invalid_type(v, expecting));
}

}  // namespace

std::string describe(const json::Value& v) {
  std::string out;
  switch (v.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Kind::Unsigned:
      out = "integer `";
      append_decimal(out, v.as_unsigned());
      return out + "`";
    case json::Kind::Negative:
      // The sign is written here and the digits follow as an unsigned number: subtracting the
      // converted value from 0 wraps modulo 2^64, so -5 yields 5.
      out = "integer `-";
      // The magnitude of the most negative value does not fit an int64.
      append_decimal(out, 0 - static_cast<std::uint64_t>(v.as_negative()));
      return out + "`";
    case json::Kind::Float: return "floating point `" + base::format_f64(v.as_float()) + "`";
    case json::Kind::String: return "string " + quote(v.as_string());
    case json::Kind::Array: return "sequence";
    case json::Kind::Object: return "map";
  }
  return "map";
}

// Both arguments are finished phrases and are inserted without quoting; the backquotes or double
// quotes around a found value come from describe.
std::string invalid_type(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string out = "invalid value: ";
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_length(std::size_t n, std::string_view expected) {
  std::string out = "invalid length ";
  append_decimal(out, n);
  out += ", expected ";
  out += expected;
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out += key;
  return out + "`";
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out += key;
  return out + "`";
}

// The wording depends on the count: "expected `a`", then "expected `a` or `b`", and from three
// names on "expected one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view name, Names names) {
  std::string out = "unknown variant `";
  out += name;
  out += "`, expected ";
  if (names.size() == 1) return out + "`" + names[0] + "`";
  if (names.size() == 2) return out + "`" + names[0] + "` or `" + names[1] + "`";
  out += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

// The "expected" part of the length error for an array with too many elements. The text differs by
// mode: for two members, Tree gives "fewer elements in array" and Buffered gives "2 elements in
// sequence".
std::string surplus_expecting(std::size_t members, ReadMode mode) {
  if (mode == ReadMode::Tree) return "fewer elements in array";
  if (members == 1) return "1 element in sequence";
  std::string out;
  append_decimal(out, members);
  return out + " elements in sequence";
}

// The kind is checked before `out` is touched, so a failed read leaves the old string in place;
// the bool reader does the same.
ReadStatus read_value(const json::Value& v, std::string& out, ReadMode) {
  if (!v.is_string()) return read_failure(invalid_type(v, "a string"));
  take_or_copy(v.as_string(), out);
  return ok_unit();
}

ReadStatus read_value(const json::Value& v, bool& out, ReadMode) {
  if (!v.is_bool()) return read_failure(invalid_type(v, "a boolean"));
  out = v.as_bool();
  return ok_unit();
}

ReadStatus read_value(const json::Value& v, std::uint8_t& out, ReadMode) {
  return read_unsigned(v, out, "u8");
}

ReadStatus read_value(const json::Value& v, std::uint32_t& out, ReadMode) {
  return read_unsigned(v, out, "u32");
}

ReadStatus read_value(const json::Value& v, std::uint64_t& out, ReadMode) {
  return read_unsigned(v, out, "u64");
}

ReadStatus read_value(const json::Value& v, float& out, ReadMode) {
  float f = 0;
  switch (v.kind()) {
    // Each kind converts straight to float, so that nothing is rounded twice.
    case json::Kind::Unsigned: f = static_cast<float>(v.as_unsigned()); break;
    case json::Kind::Negative: f = static_cast<float>(v.as_negative()); break;
    case json::Kind::Float: {
      const double d = v.as_float();
      // The largest finite float, about 3.4e38. A double of 1e39 is held at that value and -1e39
      // at its negative, while values in range are rounded by the cast. Integers need no such
      // limit, since 64-bit magnitudes stay far below it.
      constexpr double kMax = std::numeric_limits<float>::max();
      // Beyond the float range the value would become infinite, which has no JSON form.
      f = d > kMax ? std::numeric_limits<float>::max()
          : d < -kMax ? -std::numeric_limits<float>::max()
                      : static_cast<float>(d);
      break;
    }
    default: return read_failure(invalid_type(v, "f32"));
  }
  out = f;
  return ok_unit();
}

// Any JSON value is accepted here, null included, so this reader cannot fail.
ReadStatus read_value(const json::Value& v, json::Value& out, ReadMode) {
  take_or_copy(v, out);
  return ok_unit();
}

ReadStatus read_value(const json::Value& v, json::Object& out, ReadMode) {
  if (!v.is_object()) return read_failure(invalid_type(v, "a map"));
  take_or_copy(v.as_object(), out);
  return ok_unit();
}

// Reads a map of maps, one group after another. `out` is emptied first and filled as the groups
// are read, so a failure in the third group leaves the first two in it.
ReadStatus read_value(const json::Value& v, KindParams& out, ReadMode mode) {
  if (!v.is_object()) return read_failure(invalid_type(v, "a map"));
  out.clear();
  for (const auto& [group, params] : v.as_object()) {
    ParamMap map;
    auto status = read_value(params, map, mode);
    if (!status) return status;
    // The groups arrive in the object's own key order, so hinting at the end spares a search for
    // each insertion.
    out.emplace_hint(out.end(), group, std::move(map));
  }
  return ok_unit();
}

// A plain enumeration comes either as its name, "chapter", or as a map with that name as its
// single key, {"chapter": null}. The name is looked up before the content is checked, so an
// unknown name is the error reported first, and `index` may already be set when the content then
// fails.
ReadStatus read_enum(const json::Value& v, Names names, std::size_t& index, ReadMode mode) {
  if (v.is_string()) return lookup(v.as_string(), names, index);
  if (!v.is_object()) return read_failure(invalid_type(v, "string or map"));
  const auto& object = v.as_object();
  if (object.size() != 1) return read_failure(invalid_value("map", "map with a single key"));
  const auto& [name, unit] = *object.begin();
  auto status = lookup(name, names, index);
  if (!status) return status;
  // An empty map also counts as "no content", but only in Buffered mode; in Tree mode {"chapter":
  // {}} fails with an invalid type.
  const bool empty_map = unit.is_object() && unit.as_object().empty();
  if (unit.is_null() || (mode == ReadMode::Buffered && empty_map)) return ok_unit();
  return read_failure(invalid_type(unit, "unit"));
}

// Unlike read_enum this takes no map form, but in Buffered mode the tag may also be a number, used
// as a position in `names`. With three names 0 to 2 are accepted and 3 is an invalid value; in
// Tree mode every number is an invalid type.
ReadStatus read_tag(const json::Value& v, Names names, std::string_view index_expecting,
                    std::size_t& index, ReadMode mode) {
  if (v.is_string()) return lookup(v.as_string(), names, index);
  if (mode == ReadMode::Buffered && v.is_unsigned()) {
    if (v.as_unsigned() >= names.size()) return read_failure(invalid_value(v, index_expecting));
    index = static_cast<std::size_t>(v.as_unsigned());
    return ok_unit();
  }
  return read_failure(invalid_type(v, "variant identifier"));
}

// Finds the tag and leaves the rest of the record to the caller. It is the "type" member of an
// object or the first element of an array; an empty array therefore reports a missing field
// `type`, just as an object without the key does.
ReadStatus read_type_tag(const json::Value& v, Names names, std::string_view index_expecting,
                         std::string_view expecting, std::size_t& index, ReadMode mode) {
  const json::Value* tag = nullptr;
  if (v.is_object()) {
    tag = v.find("type");
  } else if (v.is_array()) {
    if (!v.as_array().empty()) tag = &v.as_array().front();
  } else {
    return read_failure(invalid_type(v, expecting));
  }
  if (tag == nullptr) return read_failure(missing_field("type"));
  return read_tag(*tag, names, index_expecting, index, mode);
}

}  // namespace marrowleaf::model
