// The built-in themes: the error of broken theme data, the page geometry, the validated
// manifest and the registry of the four themes, built once per run on first use.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/style.h"
#include "typeset/params.h"

namespace marrowleaf::typeset {

// The error of the built-in design data. `theme` is the theme id, or "lib" for the parameter
// library and the page types.
struct ThemeError {
  std::string theme;
  std::string message;
  // "themes/{theme}/theme.toml: {message}"
  std::string display() const;
  bool operator==(const ThemeError&) const = default;
};

// A theme's margins, drawn for its reference trim, and its head and folio distances (mm).
struct PageGeometry {
  model::TrimSize reference{};
  double inside = 0;
  double outside = 0;
  double top = 0;
  double bottom = 0;
  double header_ascent = 0;
  double footer_descent = 0;
  bool operator==(const PageGeometry&) const = default;
};

struct ThemeManifest {
  Words name;
  Words description;
  std::vector<std::string> fonts;
  std::vector<model::TrimSize> trims;
  std::vector<ParamDef> params;     // the library's, with the theme's defaults, then its own
  std::vector<std::string> owned;   // names set by [defaults], ascending byte order
  bool operator==(const ThemeManifest&) const = default;
};

struct Theme {
  std::string id;
  ThemeManifest manifest;
  PageGeometry page;
  std::string_view typst_source;  // built-in text; empty until the theme's source ships
  std::string_view epub_css;
  std::string_view preview_png;   // built-in bytes; empty until the preview ships
};

// The registry: classic, literary, minimal, modern. Built on the first call from any thread;
// a failure is kept and answered (as a copy) to every later call.
Result<std::span<const Theme>, ThemeError> built_in_themes();

// The theme with that id in a list, or nullptr.
const Theme* find_theme(std::span<const Theme> themes, std::string_view id);

// "6x9in", "5.25x8in", "148x210mm": width "x" height, then "mm", "cm" or "in".
std::optional<model::TrimSize> parse_trim(std::string_view text);
// Every entry converted, or the message for the first one that is no trim text.
Result<std::vector<model::TrimSize>, std::string> parse_trims(const std::vector<std::string>& texts);

// Checks a manifest text against the built-in parameter library: nothing, or the message that
// loading it as a theme would give (the TOML reader's text, or a content check's message).
Status<std::string> check_manifest_text(std::string_view manifest);
// Checks a parameter library text: it must read, and every built-in manifest must load with
// it. The error is the ThemeError that the registry would hold.
Status<ThemeError> check_library_text(std::string_view library);

}  // namespace marrowleaf::typeset
