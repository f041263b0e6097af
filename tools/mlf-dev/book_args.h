// Reading the book arguments shared by several commands: a book.json file, a project made of
// a book.json and `--asset ID=PATH` pictures, and the print target of `--retailer` and `--bleed`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "model/book.h"
#include "model/print_target.h"
#include "model/project.h"

namespace marrowleaf::dev {

// The book of a book.json file; prints the reason on failure.
std::optional<model::Book> read_book_arg(const std::string& path);
// Reads BOOK.json and every `--asset ID=PATH` into a project; prints the reason on failure.
std::optional<model::ProjectFile> load_project(const std::string& book_path, const std::vector<std::string>& assets);
// The print target of `--retailer R` and `--bleed`; nullopt (after a message) for a bad name.
std::optional<model::PrintTarget> target_option(ArgReader& reader);

}  // namespace marrowleaf::dev
