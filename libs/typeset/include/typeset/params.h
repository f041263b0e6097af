// The design parameters' vocabulary: groups, scopes, units, kinds with their attributes, typed
// values and the validated definition (ParamDef) that every theme holds for each parameter.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/json.h"

namespace marrowleaf::typeset {

namespace json = model::json;

enum class ParamGroup { Page, Type, Chapters, FirstWords, Breaks, Pictures, Heads, Special };
enum class Scope { Book, Kind, Section };
enum class LengthUnit { Pt, Mm, Em, Percent };

std::string_view group_name(ParamGroup group);
std::optional<ParamGroup> group_from_name(std::string_view name);
std::string_view scope_name(Scope scope);
std::optional<Scope> scope_from_name(std::string_view name);
std::string_view unit_name(LengthUnit unit);
std::optional<LengthUnit> unit_from_name(std::string_view name);

// A text in the two interface languages.
struct Words {
  std::string en;
  std::string de;
  bool operator==(const Words&) const = default;
};

// Search words in the two interface languages.
struct Keywords {
  std::vector<std::string> en;
  std::vector<std::string> de;
  bool operator==(const Keywords&) const = default;
};

// The kinds of parameter, in their order; each alternative holds the kind's attributes.
struct LengthKind {
  LengthUnit unit = LengthUnit::Pt;
  double default_value = 0, min = 0, max = 0;
  bool operator==(const LengthKind&) const = default;
};
struct NumberKind {
  double default_value = 0, min = 0, max = 0;
  bool operator==(const NumberKind&) const = default;
};
struct IntegerKind {
  std::int64_t default_value = 0, min = 0, max = 0;
  bool operator==(const IntegerKind&) const = default;
};
struct BoolKind {
  bool default_value = false;
  bool operator==(const BoolKind&) const = default;
};
struct ChoiceKind {
  std::string default_value;
  std::vector<std::string> choices;
  bool operator==(const ChoiceKind&) const = default;
};
struct ImageKind {
  bool operator==(const ImageKind&) const = default;
};
struct PicturesKind {
  bool operator==(const PicturesKind&) const = default;
};
struct StripItemsKind {
  bool operator==(const StripItemsKind&) const = default;
};
struct ColourKind {
  std::string default_value;  // "#" and six lower-case hexadecimal digits
  bool operator==(const ColourKind&) const = default;
};
struct ColoursKind {
  bool operator==(const ColoursKind&) const = default;
};

using ParamKind = std::variant<LengthKind, NumberKind, IntegerKind, BoolKind, ChoiceKind, ImageKind,
                               PicturesKind, StripItemsKind, ColourKind, ColoursKind>;

// The kind's name as written in the library ("length", …, "strip-items", "colours").
std::string_view kind_name(const ParamKind& kind);
// The kind named so, with empty attributes; nothing for an unknown name.
std::optional<ParamKind> kind_from_name(std::string_view name);
// Image, pictures, strip-items and colours: no attributes, stored for the whole book only.
bool is_picture_or_list(const ParamKind& kind);

// One picture of the opener picture list ("opener-images").
struct PictureEntry {
  std::string name;
  std::string asset;
  bool is_default = false;
  bool operator==(const PictureEntry&) const = default;
};

// One item of the edge strip ("edge-strip-items"): a picture or a text.
struct StripItem {
  enum class Kind { Picture, Text };
  std::string name;
  Kind kind = Kind::Text;
  std::string asset;                  // picture items
  std::string text;                   // text items, from here on
  std::optional<double> size;         // absent: automatic
  std::optional<std::string> colour;  // absent: automatic
  std::string direction = "upright";
  std::string face = "body";
  bool bold = false;
  bool italic = false;
  std::string letter_case = "as-written";
  std::string align = "centre";
  std::int64_t lines = 2;
  double tracking = 0;
  std::string overflow = "shrink";
  bool operator==(const StripItem&) const = default;
};

// Typed values, one alternative per kind in the kinds' order.
struct LengthValue {
  double value = 0;
  LengthUnit unit = LengthUnit::Pt;
  bool operator==(const LengthValue&) const = default;
};
struct NumberValue {
  double value = 0;
  bool operator==(const NumberValue&) const = default;
};
struct IntegerValue {
  std::int64_t value = 0;
  bool operator==(const IntegerValue&) const = default;
};
struct BoolValue {
  bool value = false;
  bool operator==(const BoolValue&) const = default;
};
struct ChoiceValue {
  std::string value;
  bool operator==(const ChoiceValue&) const = default;
};
struct ImageValue {
  std::optional<std::string> asset;  // absent: no picture
  bool operator==(const ImageValue&) const = default;
};
struct PicturesValue {
  std::vector<PictureEntry> entries;
  bool operator==(const PicturesValue&) const = default;
};
struct StripItemsValue {
  std::vector<StripItem> items;
  bool operator==(const StripItemsValue&) const = default;
};
struct ColourValue {
  std::string value;
  bool operator==(const ColourValue&) const = default;
};
struct ColoursValue {
  std::vector<std::string> values;
  bool operator==(const ColoursValue&) const = default;
};

using ParamValue = std::variant<LengthValue, NumberValue, IntegerValue, BoolValue, ChoiceValue,
                                ImageValue, PicturesValue, StripItemsValue, ColourValue, ColoursValue>;

// Same variant, equal contents; doubles compared exactly.
bool param_values_equal(const ParamValue& a, const ParamValue& b);

// A parameter name to its listed values (strings or booleans; "changed" alone).
using ConditionMap = std::map<std::string, std::vector<json::Value>, std::less<>>;

// One validated definition.
struct ParamDef {
  std::string name;
  ParamGroup group = ParamGroup::Page;
  std::vector<Scope> advanced;
  std::optional<std::string> part_of;
  Words label;
  std::optional<Keywords> keywords;
  std::optional<Words> hint;
  ParamKind kind;
  std::map<std::string, Words, std::less<>> choice_labels;
  std::optional<ConditionMap> show_when;
  std::optional<ConditionMap> show_when_any;
  std::optional<ConditionMap> enabled_when;
  std::optional<Words> disabled_hint;
  std::vector<std::string> languages;
  std::vector<Scope> scopes;

  bool allows(Scope scope) const;
  bool operator==(const ParamDef&) const = default;
};

// The first definition of that name (exact bytes), or nullptr.
const ParamDef* find_def(const std::vector<ParamDef>& defs, std::string_view name);

}  // namespace marrowleaf::typeset
