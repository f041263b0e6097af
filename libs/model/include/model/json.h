// The JSON value tree of the book model: what every model reader works on, and what extra maps
// and design values hold. Objects keep each key once, ordered by the keys' UTF-8 bytes.
// Parsing (with the reader's exact messages) and the two writers are in json_text.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace marrowleaf::model::json {

class Value;
using Array = std::vector<Value>;
// std::less<> over std::string compares like memcmp (unsigned bytes), which is the order the
// writers need; the transparent comparator allows lookups by string_view.
using Object = std::map<std::string, Value, std::less<>>;

enum class Kind { Null, Bool, Unsigned, Negative, Float, String, Array, Object };

struct Null {
  bool operator==(const Null&) const = default;
};

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  // Integers keep their kind: non-negative ones are unsigned, negative ones signed.
  Value(std::uint64_t u) : v_(u) {}
  Value(std::int64_t i) {
    if (i < 0) v_ = i; else v_ = static_cast<std::uint64_t>(i);
  }
  Value(int i) : Value(static_cast<std::int64_t>(i)) {}
  Value(unsigned u) : Value(static_cast<std::uint64_t>(u)) {}
  Value(double f) : v_(f) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_unsigned() const { return kind() == Kind::Unsigned; }
  bool is_negative() const { return kind() == Kind::Negative; }
  bool is_integer() const { return is_unsigned() || is_negative(); }
  bool is_float() const { return kind() == Kind::Float; }
  bool is_number() const { return is_integer() || is_float(); }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors; the kind must match.
  bool as_bool() const { return std::get<bool>(v_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(v_); }
  std::int64_t as_negative() const { return std::get<std::int64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  // Any number as a double (integers converted).
  double as_double() const;
  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // Member lookup in an object; nullptr when this is not an object or the key is absent.
  const Value* find(std::string_view key) const;

  // Structural equality; numbers compare by kind and value (12 and 12.0 differ).
  bool operator==(const Value& other) const { return v_ == other.v_; }

 private:
  std::variant<Null, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> v_;
};

inline double Value::as_double() const {
  switch (kind()) {
    case Kind::Unsigned: return static_cast<double>(as_unsigned());
    case Kind::Negative: return static_cast<double>(as_negative());
    case Kind::Float: return as_float();
    default: return 0.0;
  }
}

inline const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const auto& o = as_object();
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

}  // namespace marrowleaf::model::json
