// The design settings services and the design catalogue.
#include "app_api/design.h"

#include <charconv>

#include <fmt/format.h>

#include "base/base64.h"
#include "embedded.h"
#include "typeset/design.h"

namespace marrowleaf::app {
namespace {

struct PresetParam {
  std::string_view param;
  std::vector<std::string_view> values;
};

// Each parameter and value also names a picture that design_catalogue loads, so a new pair here
// needs its file under presets. The list is built at the first call and kept; its views point to
// string literals.
const std::vector<PresetParam>& preset_params() {
  static const std::vector<PresetParam> params = {
      {"chapter-opener", {"flush-left", "italic-title", "number-alone", "upright-title"}},
      {"folio", {"bottom-center", "bottom-outside", "top-outside"}},
      {"head-style", {"caps", "italic", "small-caps"}},
      {"initial", {"dropped", "none", "raised"}},
      {"scene-break", {"asterisk", "asterism", "dinkus", "fleuron", "fleurons", "image", "lozenge", "rule", "space"}},
      {"small-caps-spacing", {"normal", "spaced"}},
      {"subheading-second-style", {"bold-sans", "italic", "small-caps", "theme"}},
      {"subheading-space", {"normal", "roomy"}},
      {"subheading-style", {"bold-sans", "italic", "small-caps", "theme"}},
      {"subheading-third-style", {"bold-sans", "italic", "small-caps", "theme"}},
  };
  return params;
}

bool retailer_changed(const model::PrintTarget& a, const model::PrintTarget& b) { return a.retailer != b.retailer; }

}  // namespace

AppError theme_failure(const typeset::ThemeError& error) { return AppError::internal(error.display()); }

std::string png_data_url(std::string_view png) { return "data:image/png;base64," + base::base64_encode(png); }

// Without a precision, to_chars writes the shortest text that reads back as the same float,
// whatever the locale: 127.0 gives 127 and 133.35 gives 133.35. That always fits in 32 characters.
std::string shortest_float(float value) {
  char buffer[32];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// The resolved design is used only for its warnings; the style goes back as stored, not as
// resolved. A style that cannot be resolved fails the whole call.
Result<Settings, AppError> get_settings(const model::StyleSettings& style, const model::PrintTarget& target) {
  auto resolved = typeset::resolve_design(style);
  if (!resolved) return err(theme_failure(resolved.error()));
  return Settings{style, target, std::move(resolved->warnings)};
}

Result<Settings, AppError> get_settings(const Workspace& workspace) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  return get_settings(workspace.project->book->style, workspace.project->target);
}

// Works on a copy and returns it, so a refusal at any point leaves the caller's style as it was.
// Fields absent from the change keep their values.
Result<model::StyleSettings, AppError> apply_settings_change(const model::StyleSettings& style,
                                                             const SettingsChange& change) {
  model::StyleSettings next = style;
  if (change.theme) {
    auto themes = typeset::built_in_themes();
    if (!themes) return err(theme_failure(themes.error()));
    if (typeset::find_theme(*themes, *change.theme) == nullptr)
      return err(AppError{AppError::InvalidSettings{fmt::format("there is no theme `{}`", *change.theme)}});
    next.theme = *change.theme;
  }
  if (change.trim) {
    const float w = change.trim->width_mm, h = change.trim->height_mm;
    // Written as a negated whole so that NaN is refused too, since every comparison with NaN is
    // false. The bounds count as valid: 50 and 500 mm pass, 49.9 does not.
    if (!(w <= 500.0f && h <= 500.0f && w >= 50.0f && h >= 50.0f))
      return err(AppError{AppError::InvalidSettings{
          fmt::format("a trim of {} \u00d7 {} mm is not a book size", shortest_float(w), shortest_float(h))}});
    next.trim = *change.trim;
  }
  if (change.params) {
    for (const auto& [name, value] : *change.params) {  // ascending byte order: "" comes first
      if (name.empty()) return err(AppError{AppError::InvalidSettings{"a parameter has no name"}});
      // Null takes the parameter out of the style instead of storing a null; for a name that is
      // not set it does nothing.
      if (value.is_null()) {
        if (auto it = next.params.find(name); it != next.params.end()) next.params.erase(it);
      } else {
        next.params[name] = value;
      }
    }
  }
  return next;
}

// Works out the new style and target, compares them with the stored ones, and commits only what
// differs, as one undoable step.
Result<SettingsResponse, AppError> apply_settings(Workspace& workspace, const SettingsChange& change) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  return guarded<SettingsResponse>([&]() -> Result<SettingsResponse, AppError> {
    OpenProject& p = *workspace.project;
    auto style = apply_settings_change(p.book->style, change);
    if (!style) return err(std::move(style).error());
    const model::PrintTarget target = change.target ? *change.target : p.target;
    const bool style_changed = !(*style == p.book->style);
    const bool retailer = retailer_changed(target, p.target);
    const bool bleed = target.bleed != p.target.bleed;
    // Sending the values already stored ends here, with the current settings and without a new
    // revision or undo step.
    if (!style_changed && !retailer && !bleed) {
      auto settings = get_settings(p.book->style, p.target);
      if (!settings) return err(std::move(settings).error());
      return SettingsResponse{workspace_status(workspace), std::move(settings).value()};
    }
    // Theme and trim are named when they were sent and the style differs at all, even if the
    // difference lies in another field. Parameters are named whenever they were sent.
    std::vector<std::string> names;
    if (style_changed) {
      if (change.theme) names.push_back("theme");
      if (change.trim) names.push_back("trim");
    }
    // One parameter value that is not continuous takes the key away from the whole change. A
    // change without parameters, such as a new theme alone, keeps its key.
    bool continuous = true;
    if (change.params) {
      for (const auto& [name, value] : *change.params) {
        names.push_back("params." + name);
        // Judged by the theme in force before this change, even when the change also brings a new
        // one.
        if (!is_continuous_value(p.book->style.theme, name, std::optional<model::json::Value>(value)))
          continuous = false;
      }
    }
    if (retailer) names.push_back("target.retailer");
    if (bleed) names.push_back("target.bleed");
    std::optional<EditKey> key;
    if (continuous) key = EditKey{EditKey::Design{std::move(names)}};
    std::vector<BookChange> changes;
    // The style is moved out here, so `style` must not be read below; the comparisons were made
    // beforehand for that reason.
    if (style_changed) changes.push_back(BookChange::SetStyle{std::move(style).value()});
    if (retailer || bleed) changes.push_back(BookChange::SetPrintTarget{target});
    auto committed = commit_changes(workspace, std::move(key), std::move(changes));
    if (!committed) return err(std::move(committed).error());
    // Read again from the workspace so that the answer shows what the commit stored.
    auto settings = get_settings(workspace.project->book->style, workspace.project->target);
    if (!settings) return err(std::move(settings).error());
    return SettingsResponse{std::move(committed->status), std::move(settings).value()};
  });
}

Result<std::vector<ThemeInfo>, AppError> list_themes() {
  auto themes = typeset::built_in_themes();
  if (!themes) return err(theme_failure(themes.error()));
  std::vector<ThemeInfo> list;
  for (const auto& theme : *themes) list.push_back(ThemeInfo{theme.id, &theme, png_data_url(theme.preview_png)});
  return list;
}

DesignPresets design_catalogue() {
  // The entry 5.5 × 8.5 in comes out as about 139.7 × 215.9 mm. The metric sizes are given in
  // millimetres directly, so 13.5 × 21.5 cm is 135 × 215.
  DesignPresets presets;
  // Inch trims are the products inches × 25.4 in 32-bit arithmetic.
  auto inches = [](float w, float h) { return model::TrimSize{w * 25.4f, h * 25.4f}; };
  presets.trims = {
      {"5 \u00d7 8 in", inches(5.0f, 8.0f)},
      {"5.25 \u00d7 8 in", inches(5.25f, 8.0f)},
      {"5.5 \u00d7 8.5 in", inches(5.5f, 8.5f)},
      {"6 \u00d7 9 in", inches(6.0f, 9.0f)},
      {"A5 (148 \u00d7 210 mm)", {148.0f, 210.0f}},
      {"12 \u00d7 19 cm", {120.0f, 190.0f}},
      {"13.5 \u00d7 21.5 cm", {135.0f, 215.0f}},
  };
  presets.retailers = {
      {model::Retailer::Kdp, 3.175f, false, std::pair<std::uint32_t, std::uint32_t>{24, 828}},
      {model::Retailer::IngramSpark, 3.175f, false, std::pair<std::uint32_t, std::uint32_t>{18, 1200}},
      {model::Retailer::Bod, 5.0f, true, std::pair<std::uint32_t, std::uint32_t>{24, 900}},
      {model::Retailer::Generic, 3.0f, false, std::nullopt},
  };
  for (const auto& param : preset_params())
    for (const auto value : param.values) {
      // The folio value top-outside is read from presets/folio/top-outside.png, so the spelling in
      // preset_params must match the file names exactly.
      const std::string path = fmt::format("presets/{}/{}.png", param.param, value);
      presets.pictures.push_back(
          PicturePreset{std::string(param.param), std::string(value), png_data_url(app_data_file(path))});
    }
  // If the page types cannot be had, their list stays empty and the rest of the catalogue is still
  // returned; this function has no way to report an error.
  if (auto types = typeset::page_types(); types.ok())
    presets.page_types.assign(types->begin(), types->end());
  return presets;
}

}  // namespace marrowleaf::app
