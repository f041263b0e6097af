// The design settings services: reading the settings with the problems found resolving them,
// changing theme, trim, print target and book-scope values as one undoable step, the theme
// list with preview pictures, and the fixed design catalogue.
#pragma once

#include <string>
#include <vector>

#include "app_api/commit.h"
#include "app_api/error.h"
#include "app_api/settings.h"
#include "app_api/status.h"
#include "app_api/workspace.h"
#include "base/result.h"
#include "model/print_target.h"
#include "model/style.h"
#include "typeset/page_types.h"
#include "typeset/theme.h"

namespace marrowleaf::app {

struct SettingsResponse {
  ProjectStatus status;
  Settings settings;
};

struct TrimPreset {
  std::string label;
  model::TrimSize trim;
};

struct RetailerRule {
  model::Retailer retailer;
  float bleed_mm = 0;
  bool on_gutter = false;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> page_limits;  // min, max
};

struct PicturePreset {
  std::string param;
  std::string value;
  std::string picture;  // "data:image/png;base64,…"
};

struct DesignPresets {
  std::vector<TrimPreset> trims;
  std::vector<RetailerRule> retailers;
  std::vector<PicturePreset> pictures;
  std::vector<typeset::PageType> page_types;
};

struct ThemeInfo {
  std::string id;
  const typeset::Theme* theme = nullptr;  // the registry's, alive for the whole run
  std::string thumbnail;                  // "data:image/png;base64,…"
};

Result<Settings, AppError> get_settings(const model::StyleSettings& style, const model::PrintTarget& target);
Result<Settings, AppError> get_settings(const Workspace& workspace);
Result<model::StyleSettings, AppError> apply_settings_change(const model::StyleSettings& style,
                                                             const SettingsChange& change);
Result<SettingsResponse, AppError> apply_settings(Workspace& workspace, const SettingsChange& change);
Result<std::vector<ThemeInfo>, AppError> list_themes();
DesignPresets design_catalogue();

// "themes/{id}/theme.toml: {message}" as an internal error.
AppError theme_failure(const typeset::ThemeError& error);
std::string png_data_url(std::string_view png);
// The shortest decimal text that reads back as the same 32-bit float ("600", "49.5").
std::string shortest_float(float value);

}  // namespace marrowleaf::app
