// The book's design settings as the settings commands read and change them: the stored style
// with the print target and the problems found resolving it, and a change of some of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/json.h"
#include "model/print_target.h"
#include "model/style.h"
#include "typeset/design.h"

namespace marrowleaf::app {

struct Settings {
  model::StyleSettings style;  // exactly as stored, not resolved
  model::PrintTarget target;
  std::vector<typeset::ParamWarning> warnings;
};

// Every member optional; a JSON null among params removes that stored value.
struct SettingsChange {
  std::optional<std::string> theme;
  std::optional<model::TrimSize> trim;
  std::optional<model::PrintTarget> target;
  std::optional<model::json::Object> params;
  bool operator==(const SettingsChange&) const = default;
};

}  // namespace marrowleaf::app
