// Conditions of the design parameters over a resolved design, and the edit check of one value.
#include "typeset/conditions.h"

#include <algorithm>
#include <cmath>

namespace marrowleaf::typeset {
namespace {

// Decides whether a design parameter counts as changed, whether a condition on it holds and
// whether it is shown, and checks one edited value against the theme. param_shown goes through the
// conditions of a definition, condition_holds settles each one, and the word "changed" in its list
// hands the question to param_changed. Both look at the book's value first and then at the scope
// values of the same name, and one match anywhere is enough. check_param_change stands apart: it
// needs a theme and a scope but no resolved design, and returns the JSON value to keep or the
// reason for refusal.
bool holds_changed(const std::vector<json::Value>& values) {
  return std::any_of(values.begin(), values.end(),
                     [](const json::Value& v) { return v.is_string() && v.as_string() == "changed"; });
}

bool differs(const ParamValue& value, const ParamValue& def) {
  if (const auto* a = std::get_if<LengthValue>(&value)) {
    // Lengths closer than 1e-9 count as equal, so rounding noise such as 12 against 12.0000000001
    // is no change.
    if (const auto* b = std::get_if<LengthValue>(&def)) return std::fabs(a->value - b->value) >= 1e-9;
  }
  if (const auto* a = std::get_if<NumberValue>(&value)) {
    if (const auto* b = std::get_if<NumberValue>(&def)) return std::fabs(a->value - b->value) >= 1e-9;
  }
  // Reached by the other kinds, and by two values of different kinds, such as a length against a
  // number.
  return !param_values_equal(value, def);
}

bool listed(const ParamValue& value, const std::vector<json::Value>& values) {
  // The lists hold JSON, so the value is turned into JSON too and must then be equal, without the
  // tolerance used in differs.
  json::Value as_json = value_to_json(value);
  return std::find(values.begin(), values.end(), as_json) != values.end();
}

bool non_empty_string(const json::Value& v) { return v.is_string() && !v.as_string().empty(); }

}  // namespace

bool param_changed(const ResolvedDesign& design, std::string_view name) {
  const ParamDef* def = find_param_def(*design.theme, name);
  if (!def) return false;
  const ParamValue fallback = default_value(*def);
  if (const ParamValue* v = book_param(design, name); v && differs(*v, fallback)) return true;
  for (const auto& [n, v] : design.scope_values) {
    if (n == name && differs(v, fallback)) return true;
  }
  return false;
}

bool condition_holds(const ResolvedDesign& design, std::string_view name, const std::vector<json::Value>& values) {
  // "changed" takes over the whole list: in ["changed", "wide"] the second entry is not looked at.
  if (holds_changed(values)) return param_changed(design, name);
  if (const ParamValue* v = book_param(design, name); v && listed(*v, values)) return true;
  for (const auto& [n, v] : design.scope_values) {
    if (n == name && listed(v, values)) return true;
  }
  return false;
}

bool param_shown(const ResolvedDesign& design, std::string_view name) {
  const ParamDef* def = find_param_def(*design.theme, name);
  // A name the theme does not define has no conditions to fail, so it is shown.
  if (!def) return true;
  if (def->show_when) {
    for (const auto& [key, values] : *def->show_when) {
      if (!condition_holds(design, key, values)) return false;
    }
  }
  if (def->show_when_any) {
    // One holding condition is enough here. A list that is present but empty hides the parameter,
    // while an empty show_when hides nothing.
    bool any = false;
    for (const auto& [key, values] : *def->show_when_any) {
      if (condition_holds(design, key, values)) {
        any = true;
        break;
      }
    }
    if (!any) return false;
  }
  return true;
}

Result<json::Value, ChangeRefusal> check_param_change(const Theme& theme, Scope scope, std::string_view name,
                                                      const json::Value& value) {
  // These three names are settled before the theme is asked, so they need no definition there, and
  // they are accepted for a section only.
  if (name == "opener-image" || name == "edge-strip-items" || name == "edge-strip-slots") {
    if (scope != Scope::Section) return err(ChangeRefusal::NotAtThisScope);
    bool fits = false;
    if (name == "opener-image") {
      // Of the booleans only false is accepted; true is refused as invalid.
      fits = (value.is_bool() && !value.as_bool()) || non_empty_string(value);
    } else if (value.is_array()) {
      const auto& items = value.as_array();
      // An empty array passes for both names, as all_of is true over nothing.
      fits = name == "edge-strip-items" ? std::all_of(items.begin(), items.end(), non_empty_string)
                                        : std::all_of(items.begin(), items.end(),
                                                      [](const json::Value& v) { return v.is_unsigned(); });
    }
    if (!fits) return err(ChangeRefusal::Invalid);
    return value;
  }
  const ParamDef* def = find_param_def(theme, name);
  if (!def) return err(ChangeRefusal::Unknown);
  if (!def->allows(scope)) return err(ChangeRefusal::NotAtThisScope);
  ValueOutcome outcome = value_from_json(*def, value);
  if (outcome.status != ValueOutcome::Status::Accepted && outcome.status != ValueOutcome::Status::Clamped) {
    return err(ChangeRefusal::Invalid);
  }
  // A clamped value is accepted, so the result can differ from what was given; the caller has to
  // keep the returned one.
  return value_to_json(*outcome.value);
}

}  // namespace marrowleaf::typeset
