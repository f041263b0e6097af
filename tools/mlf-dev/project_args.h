// The `--asset ID=PATH` options of the commands that take a book with its pictures.
#pragma once

#include <string>
#include <vector>

#include "model/project.h"

namespace marrowleaf::dev {

// Appends one picture per `ID=PATH` option, recognised by its bytes; prints the reason and
// returns false on a malformed option or an unreadable file.
bool read_asset_options(const std::vector<std::string>& options, std::vector<model::Asset>& assets);

}  // namespace marrowleaf::dev
