// Load-time checks of parameter definitions: one definition on its own (check_param), the
// engine's required types, the conditions as written, and the references between definitions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "raw_design.h"
#include "typeset/params.h"

namespace marrowleaf::typeset {

Result<ParamDef, std::string> check_param(const RawParam& raw);
std::optional<std::string> check_engine_param(const ParamDef& def);
// "`{field}` is empty in `en`" (then `de`) for a blank text.
std::optional<std::string> check_words(const Words& words, std::string_view field);

Result<std::optional<ConditionMap>, std::string> read_conditions(std::string_view name,
                                                                 const std::optional<RawConditions>& raw);
std::optional<std::string> check_param_links(const ParamDef& def, const std::vector<ParamDef>& all);
Result<double, std::string> read_number_field(const std::optional<toml_in::Node>& value, std::string_view field);
Result<std::int64_t, std::string> read_integer_field(const std::optional<toml_in::Node>& value,
                                                     std::string_view field);

// The name in backticks, as the messages quote names.
inline std::string bt(std::string_view s) { return "`" + std::string(s) + "`"; }

// Plain decimal with the fewest digits that read back (80, 0.5).
std::string message_number(double value);

}  // namespace marrowleaf::typeset
