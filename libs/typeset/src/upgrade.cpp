// The upgrade of older projects' design values: a filter of names and choices another old
// theme had, the old chapter number turned into the chapter label, literary's titles, and the
// single pictures of older books turned into picture lists.
#include "typeset/upgrade.h"

#include <algorithm>

#include "model/json_text.h"
#include "theme_load.h"
#include "typeset/design.h"

namespace marrowleaf::typeset {
namespace {

namespace json = model::json;

// A name recorded without a choice list gives false here, just like a value missing from the list,
// so a caller that must tell the two apart tests the optional first.
bool offers(const LegacyTheme& theme, std::string_view name, const std::string& value) {
  auto it = theme.find(name);
  return it != theme.end() && it->second &&
         std::find(it->second->begin(), it->second->end(), value) != it->second->end();
}

}  // namespace

// Text that does not parse, or whose top is not an object, gives an empty schema. No theme is then
// found in it, and settings without a version stay as they are.
LegacySchema load_legacy_schema(std::string_view text) {
  LegacySchema schema;
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return schema;
  for (const auto& [theme_name, theme] : parsed->as_object()) {
    if (!theme.is_object()) continue;
    LegacyTheme params;
    for (const auto& [name, record] : theme.as_object()) {
      // Unset means the parameter has no choice list. A list that is present but holds no strings
      // becomes an empty vector, which offers no value at all.
      std::optional<std::vector<std::string>> choices;
      const json::Value* kind = record.find("kind");
      const json::Value* list = kind ? kind->find("choices") : nullptr;
      if (list && list->is_array()) {
        choices.emplace();
        for (const auto& c : list->as_array()) {
          if (c.is_string()) choices->push_back(c.as_string());
        }
      }
      params.emplace(name, std::move(choices));
    }
    schema.emplace(theme_name, std::move(params));
  }
  return schema;
}

// Built on the first call and kept for the life of the process; the language makes that first call
// safe across threads.
const LegacySchema& legacy_schema() {
  static const LegacySchema schema = load_legacy_schema(design_data_file("legacy-params.json"));
  return schema;
}

// The theme must be the very element held in the schema, not a copy, because the search through
// the other themes leaves it out by address.
json::Object upgrade_legacy_params(const LegacySchema& schema, const LegacyTheme& theme,
                                   const json::Object& stored) {
  auto any_other = [&](auto&& test) {
    return std::any_of(schema.begin(), schema.end(), [&](const auto& entry) { return &entry.second != &theme && test(entry.second); });
  };
  json::Object out;
  for (const auto& entry : stored) {
    const std::string& name = entry.first;
    const json::Value& value = entry.second;
    auto own = theme.find(name);
    if (own == theme.end()) {
      // A name that only another theme knows is dropped. A name no theme knows is kept.
      if (any_other([&](const LegacyTheme& t) { return t.find(name) != t.end(); })) continue;
    } else if (own->second && value.is_string() && !offers(theme, name, value.as_string())) {
      if (any_other([&](const LegacyTheme& t) { return offers(t, name, value.as_string()); })) continue;
    }
    out.emplace(name, value);
  }
  // Comes after the filter, which judges the value under its old name. "arabic" becomes "number",
  // other values move unchanged, and a chapter-label already stored is overwritten.
  if (theme.find("chapter-number") != theme.end()) {
    auto it = out.find("chapter-number");
    if (it != out.end()) {
      json::Value number = std::move(it->second);
      out.erase(it);
      if (number.is_string() && number.as_string() == "arabic") number = json::Value("number");
      out.insert_or_assign("chapter-label", std::move(number));
    }
  }
  if (offers(theme, "chapter-label", "spelled")) {
    auto it = out.find("chapter-title");
    if (it != out.end() && it->second.is_string() && it->second.as_string() == "as-written") {
      it->second = json::Value("italic");
    }
  }
  return out;
}

// Version 2 or later is left alone, version 1 gets only the picture step, and no version gets
// both. An unknown theme returns before the version is set.
bool upgrade_params_with(const LegacySchema& schema, model::StyleSettings& style) {
  if (style.params_version && *style.params_version >= 2) return false;
  if (!style.params_version) {
    auto theme = schema.find(style.theme);
    if (theme == schema.end()) return false;
    style.params = upgrade_legacy_params(schema, theme->second, style.params);
  }
  convert_older_pictures(style.params);
  style.params_version = 2;
  return true;
}

bool upgrade_params(model::StyleSettings& style) { return upgrade_params_with(legacy_schema(), style); }

}  // namespace marrowleaf::typeset
