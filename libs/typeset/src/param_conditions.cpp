// Reading a definition's conditions and cross-checking its references (conditions, part-of)
// against the theme's other definitions when the theme data is loaded.
#include "param_checks.h"

#include <algorithm>
#include <cmath>

#include "model/json_text.h"

namespace marrowleaf::typeset {
namespace {

// Reads the conditions of one definition into a map, then checks what a definition says about
// others. The two steps are separate because read_conditions sees a single table and judges only
// value types, repeats and the word "changed", while check_param_links needs the whole list of
// definitions to look names up. Each function stops at the first fault and returns its message, so
// the order of the checks decides which message appears. The two field readers turn an optional
// node into a number or a message in the same way.
std::string bt2(std::string_view a, std::string_view b) {
  return "`" + std::string(a) + "." + std::string(b) + "`";
}

// Narrower than is_picture_or_list, which also takes ColoursKind: a condition may therefore ask
// whether a list of colours is "changed", but not a picture.
bool is_picture_kind(const ParamKind& k) {
  return std::holds_alternative<ImageKind>(k) || std::holds_alternative<PicturesKind>(k) ||
         std::holds_alternative<StripItemsKind>(k);
}

// The is_string test comes first because a list may also hold booleans, for which as_string has no
// text to give.
bool values_hold_changed(const std::vector<json::Value>& values) {
  return std::any_of(values.begin(), values.end(),
                     [](const json::Value& v) { return v.is_string() && v.as_string() == "changed"; });
}

}  // namespace

Result<std::optional<ConditionMap>, std::string> read_conditions(std::string_view name,
                                                                 const std::optional<RawConditions>& raw) {
  // An absent table is a success with no map, while a table that is present but empty is an error.
  // A map returned from here thus has at least one key, and each key at least one value.
  if (!raw) return std::optional<ConditionMap>{};
  if (raw->empty()) return err(bt(name) + " is empty; leave it out");
  ConditionMap out;
  for (const auto& [key, nodes] : *raw) {
    if (nodes.empty()) return err(bt2(name, key) + " lists no value");
    std::vector<json::Value> values;
    for (const auto& node : nodes) {
      if (node.is_string()) {
        values.emplace_back(node.text);
      } else if (node.is_bool()) {
        values.emplace_back(node.boolean);
      } else {
        return err(bt2(name, key) + ": values are strings (a choice) or true and false");
      }
    }
    // Compares each value with those before it. For ["a", "b", "a"] the search at i = 2 covers the
    // first two values and stops at index 0 instead of the end of that range, so the list is
    // refused.
    for (std::size_t i = 1; i < values.size(); ++i) {
      if (std::find(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(i), values[i]) !=
          values.begin() + static_cast<std::ptrdiff_t>(i)) {
        return err(bt2(name, key) + " lists a value twice");
      }
    }
    if (values_hold_changed(values)) {
      if (name == "enabled-when") {
        return err(bt2(name, key) + ": \"changed\" is only for `show-when` and `show-when-any`");
      }
      // Repeats were refused above, so ["changed", "changed"] gets the message about a value
      // listed twice, and this one is for mixtures such as ["changed", "left"].
      if (values.size() > 1) return err(bt2(name, key) + ": \"changed\" stands alone in its list");
    }
    out.emplace(key, std::move(values));
  }
  return std::optional<ConditionMap>(std::move(out));
}

std::optional<std::string> check_param_links(const ParamDef& def, const std::vector<ParamDef>& all) {
  if (const auto* choice = std::get_if<ChoiceKind>(&def.kind)) {
    if (std::find(choice->choices.begin(), choice->choices.end(), "changed") != choice->choices.end()) {
      return "\"changed\" cannot be a choice: `show-when` reads it as \"differs from the default\"";
    }
  }
  // The definition itself must not be a picture or a list, while its target must be one. That
  // rules out a parameter being part of itself, and chains of parts as well, once all definitions
  // have passed.
  if (def.part_of) {
    if (is_picture_or_list(def.kind)) return "a picture or a list cannot be `part-of` another";
    const ParamDef* target = find_def(all, *def.part_of);
    if (!target) return "`part-of` names " + bt(*def.part_of) + ", which the theme lacks";
    if (!is_picture_or_list(target->kind)) {
      return "`part-of` names " + bt(*def.part_of) + ", which is not a picture or a list";
    }
    if (target->group != def.group) return "`part-of` names " + bt(*def.part_of) + ", which is in another group";
  }
  // Pairs each map with the name used in its messages. Pointers are held so that the maps are not
  // copied.
  const std::pair<std::string_view, const std::optional<ConditionMap>*> conditions[] = {
      {"show-when", &def.show_when}, {"show-when-any", &def.show_when_any}, {"enabled-when", &def.enabled_when}};
  for (const auto& [cname, map] : conditions) {
    if (!*map) continue;
    for (const auto& [key, values] : **map) {
      if (key == def.name) return bt(cname) + " names the parameter itself";
      const ParamDef* target = find_def(all, key);
      if (!target) return bt(cname) + " names " + bt(key) + ", which the theme lacks";
      if (values_hold_changed(values)) {
        if (is_picture_kind(target->kind)) {
          return bt2(cname, key) + ": a picture is never \"changed\"; name what shows it";
        }
        // "changed" compares with the default, so it needs no choice or bool as its target: a
        // length or a number passes here, before the type check below.
        continue;
      }
      const bool is_bool = std::holds_alternative<BoolKind>(target->kind);
      const auto* choice = std::get_if<ChoiceKind>(&target->kind);
      if (!is_bool && !choice) return bt(cname) + " names " + bt(key) + ", which is not a choice or a bool";
      for (const auto& value : values) {
        // choice is not null when is_bool is false, because the check above has returned
        // otherwise. Types must match as well as values: for the choices "left" and "right", both
        // "top" and the boolean true are refused.
        bool fits = is_bool ? value.is_bool()
                            : value.is_string() && std::find(choice->choices.begin(), choice->choices.end(),
                                                             value.as_string()) != choice->choices.end();
        if (!fits) return bt2(cname, key) + ": " + bt(key) + " cannot be " + json::to_compact(value);
      }
    }
  }
  return std::nullopt;
}

Result<double, std::string> read_number_field(const std::optional<toml_in::Node>& value, std::string_view field) {
  if (!value) return err(bt(field) + " is missing");
  // Whole numbers are accepted where a decimal is expected, so 80 reads as 80.0.
  if (value->is_integer()) return static_cast<double>(value->integer);
  if (value->is_float()) {
    // TOML can write inf and nan as floats, and neither could be compared sensibly with a minimum
    // and maximum.
    if (!std::isfinite(value->number)) return err(bt(field) + " must be finite");
    return value->number;
  }
  return err(bt(field) + " must be a number");
}

Result<std::int64_t, std::string> read_integer_field(const std::optional<toml_in::Node>& value,
                                                     std::string_view field) {
  if (!value) return err(bt(field) + " is missing");
  // There is no rounding or conversion: 3.0 is a float in TOML and is refused, even though its
  // value is whole.
  if (value->is_integer()) return value->integer;
  return err(bt(field) + " must be an integer");
}

}  // namespace marrowleaf::typeset
