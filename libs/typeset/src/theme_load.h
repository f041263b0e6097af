// Loading the built-in design data: a manifest checked against the library, the page
// geometry, trims, and the three once-only values behind built_in_themes and page_types.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "raw_design.h"
#include "typeset/page_types.h"
#include "typeset/theme.h"

namespace marrowleaf::typeset {

// One entry of the built-in theme table.
struct ThemeSource {
  std::string_view id;
  std::string_view manifest;
  std::string_view typst_source;
  std::string_view epub_css;
  std::string_view preview_png;
};

struct LoadedTheme {
  ThemeManifest manifest;
  PageGeometry page;
};

// The manifest part of a theme, or the message (no theme id in front).
Result<LoadedTheme, std::string> load_theme(const std::vector<RawParam>& library, std::string_view manifest);
Result<PageGeometry, std::string> check_page_geometry(const RawPage& page);

using Library = Result<std::vector<RawParam>, ThemeError>;
Library load_params_library(std::string_view text);
Result<std::vector<PageType>, ThemeError> load_page_types(std::string_view text);
Result<std::vector<Theme>, ThemeError> load_registry(const Library& library, std::span<const ThemeSource> table);

// The built-in theme table: classic, literary, minimal, modern.
std::span<const ThemeSource> theme_table();
// An embedded data file by its path under data/; empty when the program has none.
std::string_view design_data_file(std::string_view path);

}  // namespace marrowleaf::typeset
