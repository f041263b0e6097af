// Stored design values meet their definitions here: reading a stored JSON value into a typed
// value (clamped, normalised, damaged list entries dropped), defaults, the JSON form, and the
// resolution of a book's style into the design that typesetting uses, with its warnings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "model/json.h"
#include "model/style.h"
#include "typeset/params.h"
#include "typeset/theme.h"

namespace marrowleaf::model::json {
class Writer;
}

namespace marrowleaf::typeset {

// 1 to 255 bytes of ASCII letters, digits, "-", "." and "_", not beginning with ".".
bool is_asset_id(std::string_view text);
// "#abc" or "#aabbcc" in either case, to "#aabbcc"; nothing for any other text.
std::optional<std::string> read_colour(std::string_view text);

struct ValueOutcome {
  enum class Status { Accepted, Clamped, LostEntries, Invalid };
  Status status = Status::Invalid;
  std::optional<ParamValue> value;  // absent only when invalid
  std::uint64_t dropped = 0;        // lost entries
};

ValueOutcome value_from_json(const ParamDef& def, const json::Value& stored);
ParamValue default_value(const ParamDef& def);
json::Value value_to_json(const ParamValue& value);

// What a single older picture key held.
struct TakenPicture {
  enum class Kind { Unusable, Null, Asset };  // unusable: absent or no asset id, map unchanged
  Kind kind = Kind::Unusable;
  std::string asset;
};
TakenPicture take_picture_value(json::Object& map, std::string_view key);
// Turns "opener-image" and "edge-strip-slot1" … "edge-strip-slot5" of older books into the
// picture lists; true when a key was removed.
bool convert_older_pictures(json::Object& map);

// An ordered list of (parameter name, value); lookups take the first entry of a name.
using ParamList = std::vector<std::pair<std::string, ParamValue>>;
const ParamValue* find_value(const ParamList& list, std::string_view name);

// Where a kind-group or section value was stored.
struct ScopePlace {
  Scope level = Scope::Kind;  // Kind or Section
  std::size_t index = 0;      // section
  std::string kind;           // kind group key
  bool operator==(const ScopePlace&) const = default;
};

struct ScopeProblem {
  enum class Type { Invalid, Unknown, BookOnly, KindOnly, OutOfRange };
  Type type = Type::Invalid;
  json::Value value;   // invalid: the stored value
  double stored = 0;   // out-of-range
  double used = 0;
  bool operator==(const ScopeProblem&) const = default;
};

namespace warning {
struct UnknownTheme { std::string requested, used; bool operator==(const UnknownTheme&) const = default; };
struct OutOfRange { std::string param; double value = 0, used = 0; bool operator==(const OutOfRange&) const = default; };
struct Invalid { std::string param; json::Value value, used; bool operator==(const Invalid&) const = default; };
struct UnknownParam { std::string param; bool operator==(const UnknownParam&) const = default; };
struct ListEntries { std::string param; std::uint64_t dropped = 0; bool operator==(const ListEntries&) const = default; };
struct ScopeUnknownKind { std::string name; bool operator==(const ScopeUnknownKind&) const = default; };
struct ScopeValue { ScopePlace at; std::string param; ScopeProblem problem; bool operator==(const ScopeValue&) const = default; };
struct ScopeName { std::uint64_t index = 0; std::string key, name; bool operator==(const ScopeName&) const = default; };
struct UnsupportedTrim { float width_mm = 0, height_mm = 0; bool operator==(const UnsupportedTrim&) const = default; };
struct TrimOutOfRange { float width_mm = 0, height_mm = 0; model::TrimSize used; bool operator==(const TrimOutOfRange&) const = default; };
}  // namespace warning

using ParamWarning =
    std::variant<warning::UnknownTheme, warning::OutOfRange, warning::Invalid, warning::UnknownParam,
                 warning::ListEntries, warning::ScopeUnknownKind, warning::ScopeValue,
                 warning::ScopeName, warning::UnsupportedTrim, warning::TrimOutOfRange>;

// "unknown-theme" … "trim-out-of-range".
std::string_view warning_kind(const ParamWarning& w);
// The JSON form: "kind" first, then the variant's fields in their declared order; a scope place
// as "level" and then "index" or "kind", a scope problem as "problem" and then its fields.
void write_warning(model::json::Writer& out, const ParamWarning& w);

struct ResolvedDesign {
  ParamList values;                  // one per definition of the theme, in its order
  std::vector<ParamWarning> warnings;
  ParamList scope_values;            // kind-group values the theme takes, each pair once
  const Theme* theme = nullptr;      // shared with the registry
};

// Never refuses a book; fails only when the built-in theme data is broken.
Result<ResolvedDesign, ThemeError> resolve_design(const model::StyleSettings& style);
// The same over a given theme list (the registry's, or a test's).
Result<ResolvedDesign, ThemeError> resolve_design_with(std::span<const Theme> themes,
                                                       const model::StyleSettings& style);

// Appends the usable values of one stored map at that scope to the list, each pair once.
void apply_scope_values(const Theme& theme, const json::Object& stored, Scope scope, ParamList& list);

const ParamValue* book_param(const ResolvedDesign& design, std::string_view name);
const ParamDef* find_param_def(const Theme& theme, std::string_view name);

}  // namespace marrowleaf::typeset
