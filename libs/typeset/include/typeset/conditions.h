// Parameter conditions evaluated against a resolved design ("changed": differs from the
// default), and the check of one design value that the author sets at a scope.
#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/json.h"
#include "typeset/design.h"

namespace marrowleaf::typeset {

bool condition_holds(const ResolvedDesign& design, std::string_view name, const std::vector<json::Value>& values);
bool param_changed(const ResolvedDesign& design, std::string_view name);
// Whether show-when and show-when-any hold; a name the theme lacks counts as shown.
bool param_shown(const ResolvedDesign& design, std::string_view name);

enum class ChangeRefusal { Unknown, NotAtThisScope, Invalid };
// The JSON value to store (clamped, normalised), or why it cannot be stored.
Result<json::Value, ChangeRefusal> check_param_change(const Theme& theme, Scope scope, std::string_view name,
                                                      const json::Value& value);

}  // namespace marrowleaf::typeset
