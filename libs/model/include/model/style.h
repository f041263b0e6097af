// The stored design choice of a book: theme, trim size, design values at book and kind-group
// scope, the parameter schema version, a custom theme link, and keys of later versions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "model/maps.h"

namespace marrowleaf::model {

// The trimmed page size in millimetres.
struct TrimSize {
  float width_mm = 152.4f;
  float height_mm = 228.6f;
  bool operator==(const TrimSize&) const = default;
};

// A link to a theme that is not one of the built-in ones.
struct CustomThemeLink {
  std::string id{};
  std::string name{};
  std::string hash{};
  ExtraMap extra{};
  bool operator==(const CustomThemeLink&) const = default;
};

// Group name ("front-matter", "chapters", …; free text to the model) to its design values.
using KindParams = std::map<std::string, ParamMap, std::less<>>;

// Defaults are the style of a new book: "classic", 152.4 × 228.6 mm, nothing else set.
struct StyleSettings {
  std::string theme = "classic";
  TrimSize trim{};
  ParamMap params{};
  KindParams kinds{};
  std::optional<std::uint32_t> params_version{};
  std::optional<CustomThemeLink> custom_theme{};
  ExtraMap extra{};
  bool operator==(const StyleSettings&) const = default;
};

}  // namespace marrowleaf::model
