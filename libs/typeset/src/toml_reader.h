// The strict reader under every design file: toml++ parses, the result becomes a plain node
// tree with places, and records are read from it under one set of rules (unknown keys refused,
// required keys named, a record also accepted as the array of its values, exact types).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "model/json.h"
#include "typeset/params.h"

// Evaluates a Result; on failure returns its error from the enclosing function.
#define MLF_TRY(var, expr) \
  auto var = (expr);       \
  if (!var) return ::marrowleaf::err(std::move(var).error())

namespace marrowleaf::typeset::toml_in {

struct Member;

struct Node {
  enum class Type { String, Integer, Float, Bool, Date, Time, DateTime, Array, Table };
  Type type = Type::Table;
  std::string text;         // a string, or the written form of a date or time
  std::int64_t integer = 0;
  double number = 0;
  bool boolean = false;
  std::vector<Node> items;                           // array elements
  std::vector<Member> members;  // table members, ascending byte order of the keys
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  bool is_table() const { return type == Type::Table; }
  bool is_array() const { return type == Type::Array; }
  bool is_string() const { return type == Type::String; }
  bool is_integer() const { return type == Type::Integer; }
  bool is_float() const { return type == Type::Float; }
  bool is_bool() const { return type == Type::Bool; }
  bool is_date_time() const {
    return type == Type::Date || type == Type::Time || type == Type::DateTime;
  }
  const Node* find(std::string_view key) const;
};

struct Member {
  std::string key;
  Node value;
};

// Parses a TOML document; a syntax error is toml++'s description with "at line L column C".
Result<Node, std::string> parse(std::string_view text);

// "{message} in `{path}` at line L column C"; the path part is left out for the root.
std::string error_at(const Node& node, std::string_view path, std::string_view message);
// "string \"x\"", "integer 3", "float 2.5", "boolean true", "date-time", "an array", "a table".
std::string describe(const Node& node);
// "invalid type: {describe}, expected {expected}" at the node.
std::string type_error(const Node& node, std::string_view path, std::string_view expected);
std::string member_path(std::string_view path, std::string_view key);
std::string element_path(std::string_view path, std::size_t index);

// The node as a TOML value text ("chapter" in quotes, 3, true, [1, 2], { a = 1 }).
std::string toml_text(const Node& node);
// The node as a stored JSON value: integers, floats, strings, booleans, arrays, tables as
// objects; a date or time becomes the string of its written form.
json::Value to_json(const Node& node);

struct Field {
  std::string_view key;
  bool required;
};
// The nodes of a record's fields in declaration order (nullptr: absent), read from a table or
// from the array of its values.
using Fields = std::vector<const Node*>;
Result<Fields, std::string> read_record(const Node& node, std::string_view path,
                                        std::string_view record, std::span<const Field> fields);

Result<std::string, std::string> read_string(const Node& node, std::string_view path);
Result<std::vector<std::string>, std::string> read_strings(const Node& node, std::string_view path);
Result<Words, std::string> read_words(const Node& node, std::string_view path);
Result<Keywords, std::string> read_keywords(const Node& node, std::string_view path);
// The elements of an array.
Result<std::vector<const Node*>, std::string> read_array(const Node& node, std::string_view path,
                                                         std::string_view expected);
// A map: the members of a table in ascending byte order of the keys.
Result<std::vector<std::pair<std::string, const Node*>>, std::string> read_map(
    const Node& node, std::string_view path, std::string_view expected);
// A name out of a fixed list, written as the string itself or as a table holding only that
// name, whose value is an empty table or an empty array. Gives the name's index.
Result<std::size_t, std::string> read_name(const Node& node, std::string_view path,
                                           std::string_view what,
                                           std::span<const std::string_view> names);

}  // namespace marrowleaf::typeset::toml_in
