// A project made from a BOOK.json and `ID=PATH` picture files, shared by the commands that take
// a book on the command line or in a script.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/project.h"

namespace marrowleaf::dev {

// Prints the reason and returns nullopt on failure.
std::optional<model::ProjectFile> load_project(const std::string& book_path,
                                               const std::vector<std::string>& assets);

}  // namespace marrowleaf::dev
