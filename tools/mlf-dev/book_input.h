// The book a command works on, read from a book.json, a manuscript (imported with its
// pictures) or a project file, plus `--asset ID=PATH` pictures and the print target options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "import/warning.h"
#include "model/book.h"
#include "model/print_target.h"
#include "model/project.h"

namespace marrowleaf::dev {

struct BookInput {
  model::Book book;
  std::vector<model::Asset> pictures;
  model::PrintTarget target;  // a project's installed target; none and no bleed otherwise
  bool is_project = false;
  bool is_docx = false;                         // a Word manuscript (warnings count paragraphs)
  std::vector<import::ImportWarning> warnings;  // a manuscript's import warnings
};

// "*.json": a book; "*.md", "*.markdown", "*.docx": a manuscript; anything else: a project.
// Prints the reason and returns nullopt on failure.
std::optional<BookInput> load_book_input(const std::string& path,
                                         const std::vector<std::string>& assets);

// `--retailer R` (kdp, ingram-spark, bod, generic, none) and `--bleed`: the whole target when
// either is given, else nullopt in `given`; false after a message for a bad name.
bool read_target_options(ArgReader& reader, std::optional<model::PrintTarget>& given);

}  // namespace marrowleaf::dev
