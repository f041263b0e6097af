// The strict TOML reader: toml++ parses (and may throw, caught here), the document becomes a
// Node tree, and records are read with the messages the design files share.
#include "toml_reader.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include <toml++/toml.h>

namespace marrowleaf::typeset::toml_in {
namespace {

// toml++ bounds nesting while parsing; this bounds the copy as well.
constexpr int kMaxTomlDepth = 128;

std::string place(std::uint32_t line, std::uint32_t column) {
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Prints a toml++ date or time through its stream operator. A new stream takes the global locale,
// so the classic one is set to keep the text the same on every system.
template <typename T>
std::string written(const T& value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

// Copies one toml++ node and everything below it into `out`, which must be a fresh Node, as only
// the fields for its type are set. On failure it returns false with the message in `error`, and
// `out` is left half filled.
bool convert(const toml::node& in, Node& out, int depth, std::string& error) {
  const auto& src = in.source();
  out.line = src.begin.line;
  out.column = src.begin.column;
  // The root is depth 0, so a value 128 levels down is still copied and one at level 129 is
  // refused. The place was stored just before, so the message can name it.
  if (depth > kMaxTomlDepth) {
    error = "values nested too deeply" + place(out.line, out.column);
    return false;
  }
  switch (in.type()) {
    case toml::node_type::string:
      out.type = Node::Type::String;
      out.text = in.as_string()->get();
      return true;
    case toml::node_type::integer:
      out.type = Node::Type::Integer;
      out.integer = in.as_integer()->get();
      return true;
    case toml::node_type::floating_point:
      out.type = Node::Type::Float;
      out.number = in.as_floating_point()->get();
      return true;
    case toml::node_type::boolean:
      out.type = Node::Type::Bool;
      out.boolean = in.as_boolean()->get();
      return true;
    case toml::node_type::date:
      out.type = Node::Type::Date;
      out.text = written(in.as_date()->get());
      return true;
    case toml::node_type::time:
      out.type = Node::Type::Time;
      out.text = written(in.as_time()->get());
      return true;
    case toml::node_type::date_time:
      out.type = Node::Type::DateTime;
      out.text = written(in.as_date_time()->get());
      return true;
    case toml::node_type::array: {
      out.type = Node::Type::Array;
      const auto& array = *in.as_array();
      // Sizing the vector up front lets each element be filled in place, with no reallocation
      // while the recursion holds a reference into it.
      out.items.resize(array.size());
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (!convert(array[i], out.items[i], depth + 1, error)) return false;
      }
      return true;
    }
    case toml::node_type::table: {
      out.type = Node::Type::Table;
      for (auto&& [key, value] : *in.as_table()) {
        out.members.push_back(Member{std::string(key.str()), Node{}});
        if (!convert(value, out.members.back().value, depth + 1, error)) return false;
      }
      // std::string compares chars as unsigned bytes, which gives the ascending byte order that
      // Node promises and that read_map and toml_text pass on.
      std::sort(out.members.begin(), out.members.end(),
                [](const Member& a, const Member& b) { return a.key < b.key; });
      return true;
    }
    default:
      out.type = Node::Type::String;
      return true;
  }
}

// Escapes quotes, backslashes and newlines, so that a text containing them still stands as a
// one-line quoted string: `a"b` becomes `"a\"b"`.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') { out += "\\n"; continue; }
    out += c;
  }
  out += '"';
  return out;
}

std::string float_text(double value) {
  // NaN is the one value unequal to itself. It and the infinities are handled first, so the digits
  // below come from finite values only.
  if (value != value) return "nan";
  if (value == std::numeric_limits<double>::infinity()) return "inf";
  if (value == -std::numeric_limits<double>::infinity()) return "-inf";
  char buffer[400];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  // std::to_chars gives the shortest digits that read back to the same double, so 3.0 comes out as
  // `3`. Adding `.0` keeps it a float in TOML; `2.5` and `1e+30` already show that and stay as
  // they are.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

std::string backticked_list(std::span<const std::string_view> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}

}  // namespace

// A linear scan over the members. The pointer leads into this node, so it lasts only as long as
// `members` is unchanged; nullptr means the key is absent.
const Node* Node::find(std::string_view key) const {
  for (const auto& [k, v] : members) {
    if (k == key) return &v;
  }
  return nullptr;
}

// Turns both toml++ exceptions and a refused conversion into an error message. The tree owns
// copies of all its texts, so it depends on neither `text` nor the toml++ table after the return.
Result<Node, std::string> parse(std::string_view text) {
  try {
    toml::table table = toml::parse(text);
    Node root;
    std::string error;
    if (!convert(table, root, 0, error)) return err(error);
    // Errors about the whole document, such as a missing top-level field, point at its start.
    root.line = 1;
    root.column = 1;
    return root;
  } catch (const toml::parse_error& e) {
    const auto& src = e.source();
    return err(std::string(e.description()) + place(src.begin.line, src.begin.column));
  } catch (const std::exception& e) {
    return err(std::string(e.what()));
  }
}

std::string error_at(const Node& node, std::string_view path, std::string_view message) {
  std::string out(message);
  if (!path.empty()) out += " in `" + std::string(path) + "`";
  return out + place(node.line, node.column);
}

// Scalars are shown with their value, while arrays and tables are only named, which keeps messages
// short however large the node is.
std::string describe(const Node& node) {
  switch (node.type) {
    case Node::Type::String: return "string " + quoted(node.text);
    case Node::Type::Integer: return "integer " + std::to_string(node.integer);
    case Node::Type::Float: return "float " + float_text(node.number);
    case Node::Type::Bool: return node.boolean ? "boolean true" : "boolean false";
    case Node::Type::Date: return "date " + node.text;
    case Node::Type::Time: return "time " + node.text;
    case Node::Type::DateTime: return "date-time " + node.text;
    case Node::Type::Array: return "an array";
    case Node::Type::Table: return "a table";
  }
  return "a value";
}

std::string type_error(const Node& node, std::string_view path, std::string_view expected) {
  return error_at(node, path, "invalid type: " + describe(node) + ", expected " + std::string(expected));
}

std::string member_path(std::string_view path, std::string_view key) {
  // The root has an empty path, so its members get the bare key, `page` rather than `.page`; one
  // level down the result is `page.top`.
  if (path.empty()) return std::string(key);
  return std::string(path) + "." + std::string(key);
}

// Indexes count from 0, as in `fonts[0]`, unlike the positions in read_record's length message,
// which count from 1.
std::string element_path(std::string_view path, std::size_t index) {
  return std::string(path) + "[" + std::to_string(index) + "]";
}

// Works recursively: each array element or table member is written by the same function. Dates and
// times go out without quotes, because in TOML quotes would make them strings.
std::string toml_text(const Node& node) {
  switch (node.type) {
    case Node::Type::String: return quoted(node.text);
    case Node::Type::Integer: return std::to_string(node.integer);
    case Node::Type::Float: return float_text(node.number);
    case Node::Type::Bool: return node.boolean ? "true" : "false";
    case Node::Type::Date:
    case Node::Type::Time:
    case Node::Type::DateTime: return node.text;
    case Node::Type::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < node.items.size(); ++i) {
        if (i > 0) out += ", ";
        out += toml_text(node.items[i]);
      }
      return out + "]";
    }
    case Node::Type::Table: {
      // Without this case the opening and closing pieces would leave two spaces between the
      // braces.
      if (node.members.empty()) return "{}";
      std::string out = "{ ";
      for (std::size_t i = 0; i < node.members.size(); ++i) {
        if (i > 0) out += ", ";
        out += node.members[i].key + " = " + toml_text(node.members[i].value);
      }
      return out + " }";
    }
  }
  return {};
}

// Follows the same recursion as toml_text. Integers and floats stay separate kinds of JSON value,
// but a date or time can no longer be told from a string afterwards.
json::Value to_json(const Node& node) {
  switch (node.type) {
    case Node::Type::String: return json::Value(node.text);
    case Node::Type::Integer: return json::Value(node.integer);
    case Node::Type::Float: return json::Value(node.number);
    case Node::Type::Bool: return json::Value(node.boolean);
    case Node::Type::Date:
    case Node::Type::Time:
    case Node::Type::DateTime: return json::Value(node.text);
    case Node::Type::Array: {
      json::Array out;
      out.reserve(node.items.size());
      for (const auto& item : node.items) out.push_back(to_json(item));
      return json::Value(std::move(out));
    }
    case Node::Type::Table: {
      json::Object out;
      for (const auto& [key, value] : node.members) out.emplace(key, to_json(value));
      return json::Value(std::move(out));
    }
  }
  return {};
}

// Gives one slot per entry of `fields`, at the same index, so callers pick values by position. The
// pointers lead into `node`, which must outlive them. A slot can be nullptr only for a field that
// is not required; a required one that is absent is an error.
Result<Fields, std::string> read_record(const Node& node, std::string_view path,
                                        std::string_view record, std::span<const Field> fields) {
  Fields out(fields.size(), nullptr);
  if (node.is_table()) {
    for (const auto& member : node.members) {
      const std::string& key = member.key;
      const Node& value = member.value;
      auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.key == key; });
      // Unknown keys are refused before missing ones are looked for, so a misspelt required key is
      // reported as unknown, at its own value, instead of as missing.
      if (it == fields.end()) {
        std::vector<std::string_view> names;
        for (const auto& f : fields) names.push_back(f.key);
        return err(error_at(value, path,
                            "unknown field `" + key + "`, expected one of " + backticked_list(names)));
      }
      out[static_cast<std::size_t>(it - fields.begin())] = &value;
    }
    // Runs after all members are placed, and reports the first gap in the order of `fields`, at
    // the place of the record itself since there is no value to point to.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && out[i] == nullptr) {
        return err(error_at(node, path, "missing field `" + std::string(fields[i].key) + "`"));
      }
    }
    return out;
  }
  // In the array form the position decides the field. For the fields `en` and `de`, `["Hello",
  // "Hallo"]` fills slots 0 and 1, while `["Hello"]` fails with length 1 and `de` at position 2.
  // Optional fields past the end stay nullptr.
  if (node.is_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < node.items.size()) {
        out[i] = &node.items[i];
      } else if (fields[i].required) {
        return err(error_at(node, path,
                            "invalid length " + std::to_string(node.items.size()) + ", expected " +
                                std::string(record) + " with its field `" +
                                std::string(fields[i].key) + "` at position " + std::to_string(i + 1)));
      }
    }
    return out;
  }
  if (node.is_date_time()) {
    // A date or time read where a record stands shows up as a key the record lacks.
    std::vector<std::string_view> names;
    for (const auto& f : fields) names.push_back(f.key);
    return err(error_at(node, path, "unknown field `$datetime`, expected one of " + backticked_list(names)));
  }
  return err(type_error(node, path, std::string(record)));
}

// Nothing is converted: an integer 3 or a date is a type error even though it has a written form.
Result<std::string, std::string> read_string(const Node& node, std::string_view path) {
  if (!node.is_string()) return err(type_error(node, path, "a string"));
  return node.text;
}

// The elements are not copied or checked for type; the pointers lead into `node` and are valid
// only while it lives unchanged.
Result<std::vector<const Node*>, std::string> read_array(const Node& node, std::string_view path,
                                                         std::string_view expected) {
  if (!node.is_array()) return err(type_error(node, path, expected));
  std::vector<const Node*> out;
  out.reserve(node.items.size());
  for (const auto& item : node.items) out.push_back(&item);
  return out;
}

Result<std::vector<std::string>, std::string> read_strings(const Node& node, std::string_view path) {
  auto items = read_array(node, path, "an array of strings");
  if (!items) return err(std::move(items).error());
  std::vector<std::string> out;
  out.reserve(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    // The element's index goes into the path, so an error names the exact entry, for example
    // `fonts[2]`. The first bad entry ends the reading.
    auto s = read_string(*(*items)[i], element_path(path, i));
    if (!s) return err(std::move(s).error());
    out.push_back(std::move(*s));
  }
  return out;
}

Result<Words, std::string> read_words(const Node& node, std::string_view path) {
  // The order here fixes the slots used below, 0 for `en` and 1 for `de`. Both are required, so
  // after read_record succeeds neither pointer can be null.
  static constexpr Field kFields[] = {{"en", true}, {"de", true}};
  auto fields = read_record(node, path, "a text in `en` and `de`", kFields);
  if (!fields) return err(std::move(fields).error());
  Words out;
  auto en = read_string(*(*fields)[0], member_path(path, "en"));
  if (!en) return err(std::move(en).error());
  auto de = read_string(*(*fields)[1], member_path(path, "de"));
  if (!de) return err(std::move(de).error());
  out.en = std::move(*en);
  out.de = std::move(*de);
  return out;
}

// Takes the same record shape as read_words, table or two-element array, but each language holds a
// list of strings. Paths build up through both levels, so a bad entry is reported as
// `keywords.de[1]` when `path` is `keywords`.
Result<Keywords, std::string> read_keywords(const Node& node, std::string_view path) {
  static constexpr Field kFields[] = {{"en", true}, {"de", true}};
  auto fields = read_record(node, path, "word lists in `en` and `de`", kFields);
  if (!fields) return err(std::move(fields).error());
  Keywords out;
  auto en = read_strings(*(*fields)[0], member_path(path, "en"));
  if (!en) return err(std::move(en).error());
  auto de = read_strings(*(*fields)[1], member_path(path, "de"));
  if (!de) return err(std::move(de).error());
  out.en = std::move(*en);
  out.de = std::move(*de);
  return out;
}

// Unlike read_record it accepts any key, and leaves judging names and values to the caller. Keys
// are copied, but the value pointers lead into `node`, which must outlive the result.
Result<std::vector<std::pair<std::string, const Node*>>, std::string> read_map(
    const Node& node, std::string_view path, std::string_view expected) {
  if (!node.is_table()) return err(type_error(node, path, expected));
  std::vector<std::pair<std::string, const Node*>> out;
  out.reserve(node.members.size());
  for (const auto& [key, value] : node.members) out.emplace_back(key, &value);
  return out;
}

// With `number` among the names, `"number"`, `{ number = {} }` and `{ number = [] }` all give its
// index. The index refers to the order of `names`, so a caller that maps it to an enum depends on
// that order.
Result<std::size_t, std::string> read_name(const Node& node, std::string_view path,
                                           std::string_view what,
                                           std::span<const std::string_view> names) {
  const std::string* name = nullptr;
  const Node* at = &node;
  if (node.is_string()) {
    name = &node.text;
  } else if (node.is_table() && node.members.size() == 1) {
    const Node& inner = node.members[0].value;
    // A table with one key is taken as a name only if nothing is stored under it; content there is
    // reported at the inner value instead of being dropped.
    if ((inner.is_table() && inner.members.empty()) || (inner.is_array() && inner.items.empty())) {
      name = &node.members[0].key;
    } else {
      return err(type_error(inner, path, "an empty table or array after the " + std::string(what)));
    }
  } else {
    return err(type_error(node, path, "a " + std::string(what)));
  }
  // The comparison is exact, including case, and the first match wins.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == *name) return i;
  }
  return err(error_at(*at, path,
                      "unknown variant `" + *name + "`, expected one of " + backticked_list(names)));
}

}  // namespace marrowleaf::typeset::toml_in
