// A book's style resolved into its design: the theme (classic when the stored one is not built
// in), a typed value for every parameter, the kind-group values the theme takes, and a warning
// for everything stored that cannot be used as it stands.
#include "typeset/design.h"

#include <algorithm>
#include <cmath>

#include "typeset/upgrade.h"

namespace marrowleaf::typeset {
namespace {

// Keys of style.kinds outside this list are passed over by resolve_design_with without a warning.
constexpr std::string_view kKindGroups[] = {"front-matter", "chapters", "parts", "back-matter"};

bool is_kind_group(std::string_view key) {
  for (auto g : kKindGroups) {
    if (g == key) return true;
  }
  return false;
}

// Both sides must be less than half a millimetre off the same offered trim. Against a width of
// 148, 148.4 matches and 148.5 does not. Width and height are not swapped, so a landscape page
// does not match a portrait trim.
bool trim_offered(const Theme& theme, float w, float h) {
  for (const auto& t : theme.manifest.trims) {
    if (std::fabs(t.width_mm - w) < 0.5f && std::fabs(t.height_mm - h) < 0.5f) return true;
  }
  return false;
}

// NaN is handled first because std::clamp would hand it back. Otherwise 40 becomes 50 and 620
// becomes 500.
float clamp_side(float v) {
  if (std::isnan(v)) return 50.0f;
  return std::clamp(v, 50.0f, 500.0f);
}

// NaN fails both comparisons, so it counts as out of range and reaches clamp_side.
bool in_range(float v) { return v >= 50.0f && v <= 500.0f; }

}  // namespace

const ParamDef* find_param_def(const Theme& theme, std::string_view name) {
  return find_def(theme.manifest.params, name);
}

const ParamValue* book_param(const ResolvedDesign& design, std::string_view name) {
  return find_value(design.values, name);
}

// Adds to what earlier calls left in `list`, so one name can stand there several times with
// different values. Stored values that are unknown, not allowed in this scope or not usable are
// left out without a warning.
void apply_scope_values(const Theme& theme, const json::Object& stored, Scope scope, ParamList& list) {
  // The usable values, in ascending order of the name; a map holds each name once, so a new pair
  // can only repeat one that the list held before this call.
  struct Fresh {
    // Points at the key inside `stored`, which must stay unchanged while `fresh` is in use.
    const std::string* name;
    ParamValue value;
    bool repeated = false;
  };
  std::vector<Fresh> fresh;
  for (const auto& [name, value] : stored) {
    const ParamDef* def = find_param_def(theme, name);
    if (!def || !def->allows(scope)) continue;
    ValueOutcome outcome = value_from_json(*def, value);
    if (outcome.status != ValueOutcome::Status::Accepted && outcome.status != ValueOutcome::Status::Clamped) continue;
    fresh.push_back({&name, std::move(*outcome.value)});
  }
  if (fresh.empty()) return;
  for (const auto& [name, value] : list) {
    auto it = std::lower_bound(fresh.begin(), fresh.end(), name,
                               [](const Fresh& f, const std::string& n) { return *f.name < n; });
    // Name and value must both match. If `list` already holds a parameter at 2, another 2 is not
    // added, but a 3 is.
    if (it != fresh.end() && *it->name == name && param_values_equal(it->value, value)) it->repeated = true;
  }
  // Appending waits until the walk over `list` has ended, since growing it could move the pairs
  // being read.
  for (auto& f : fresh) {
    if (!f.repeated) list.emplace_back(*f.name, std::move(f.value));
  }
}

Result<ResolvedDesign, ThemeError> resolve_design(const model::StyleSettings& style) {
  auto themes = built_in_themes();
  if (!themes) return err(themes.error());
  return resolve_design_with(*themes, style);
}

// Fails only when neither the stored theme nor "classic" is in `themes`; other trouble becomes a
// warning. The result has one value per parameter, in the manifest's order, and its theme pointer
// goes into `themes`, which must outlive it.
Result<ResolvedDesign, ThemeError> resolve_design_with(std::span<const Theme> themes,
                                                       const model::StyleSettings& style) {
  ResolvedDesign design;
  const Theme* theme = find_theme(themes, style.theme);
  // Remembered now, because `theme` is about to be replaced by the fallback.
  const bool found = theme != nullptr;
  if (!theme) {
    theme = find_theme(themes, "classic");
    if (!theme) return err(ThemeError{"classic", "the default theme is not built in"});
    design.warnings.push_back(warning::UnknownTheme{style.theme, "classic"});
  }
  design.theme = theme;

  // Older books read through the upgrade; the stored settings stay as they are.
  const json::Object* values = &style.params;
  json::Object upgraded;
  if (!style.params_version) {
    const auto& schema = legacy_schema();
    auto legacy = schema.find(style.theme);
    // Looked up under the stored theme's name, even when the design falls back to classic, as the
    // old values were written for that theme. With no schema for it, they are used as stored.
    if (legacy != schema.end()) {
      upgraded = upgrade_legacy_params(schema, legacy->second, style.params);
      values = &upgraded;
    }
  }
  // Works on a copy so that the stored settings stay untouched. `pictures` and `upgraded` are
  // declared at this level because `values` may point at either until the end of the function.
  json::Object pictures = *values;
  if (convert_older_pictures(pictures)) values = &pictures;

  const auto& defs = theme->manifest.params;
  design.values.reserve(defs.size());
  for (const auto& def : defs) {
    auto stored = values->find(def.name);
    if (stored == values->end()) {
      design.values.emplace_back(def.name, default_value(def));
      continue;
    }
    ValueOutcome outcome = value_from_json(def, stored->second);
    switch (outcome.status) {
      case ValueOutcome::Status::Accepted:
        design.values.emplace_back(def.name, std::move(*outcome.value));
        break;
      case ValueOutcome::Status::Clamped: {
        // Read before the value is moved into the design below.
        double used = value_to_json(*outcome.value).as_double();
        design.warnings.push_back(warning::OutOfRange{def.name, stored->second.as_double(), used});
        design.values.emplace_back(def.name, std::move(*outcome.value));
        break;
      }
      case ValueOutcome::Status::Invalid: {
        ParamValue fallback = default_value(def);
        design.warnings.push_back(warning::Invalid{def.name, stored->second, value_to_json(fallback)});
        design.values.emplace_back(def.name, std::move(fallback));
        break;
      }
      case ValueOutcome::Status::LostEntries:
        design.warnings.push_back(warning::ListEntries{def.name, outcome.dropped});
        design.values.emplace_back(def.name, std::move(*outcome.value));
        break;
    }
  }
  // Under the fallback theme this check is skipped: names from the missing theme would each raise
  // a warning on top of UnknownTheme.
  if (found) {
    for (const auto& [name, value] : *values) {
      if (!find_param_def(*theme, name)) design.warnings.push_back(warning::UnknownParam{name});
    }
  }
  const float w = style.trim.width_mm;
  const float h = style.trim.height_mm;
  if (in_range(w) && in_range(h)) {
    if (!trim_offered(*theme, w, h)) design.warnings.push_back(warning::UnsupportedTrim{w, h});
  } else {
    // One bad side is enough to come here, and the offered-trim test is then skipped. A trim of 40
    // by 200 is reported with 50 by 200 as the size to use.
    design.warnings.push_back(warning::TrimOutOfRange{w, h, model::TrimSize{clamp_side(w), clamp_side(h)}});
  }
  for (const auto& [key, map] : style.kinds) {
    if (is_kind_group(key)) apply_scope_values(*theme, map, Scope::Kind, design.scope_values);
  }
  return design;
}

}  // namespace marrowleaf::typeset
