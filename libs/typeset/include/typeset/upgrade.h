// Design values of older projects brought to the current vocabulary: a built-in schema of the
// parameters and choices each theme had before, the upgrade of the book-scope values, and the
// change of a book's style to parameter version 2.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/json.h"
#include "model/style.h"

namespace marrowleaf::typeset {

// Old theme name to (parameter name to its choices, or nothing for a non-choice parameter).
using LegacyTheme = std::map<std::string, std::optional<std::vector<std::string>>, std::less<>>;
using LegacySchema = std::map<std::string, LegacyTheme, std::less<>>;

// The built-in schema, read once per process on first use; empty if it cannot be read.
const LegacySchema& legacy_schema();
LegacySchema load_legacy_schema(std::string_view json_text);

// The stored book-scope values in today's names and choices, for a book of that old theme.
model::json::Object upgrade_legacy_params(const LegacySchema& schema, const LegacyTheme& theme,
                                          const model::json::Object& stored);
// Brings a book's style to parameter version 2; true when it changed it.
bool upgrade_params(model::StyleSettings& style);
bool upgrade_params_with(const LegacySchema& schema, model::StyleSettings& style);

}  // namespace marrowleaf::typeset
