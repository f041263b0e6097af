// Reading the one FILE argument of a command as JSON text, shared by the commands that take a
// JSON file; the parse message is printed on failure.
#pragma once

#include <optional>

#include "command.h"
#include "model/json.h"

namespace marrowleaf::dev {

// The parsed JSON of the single FILE argument of command `name`; on failure prints the usage,
// the read error or the parse message, sets `status` and returns nullopt.
std::optional<model::json::Value> read_json_arg(const char* name, const Args& args, int& status);

}  // namespace marrowleaf::dev
