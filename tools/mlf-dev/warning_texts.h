// The import warnings in the words the window's import review uses: the interface's English
// message of each kind (its named form when the warning names a picture, footnote, key or fence),
// the section it belongs to and the manuscript line or paragraph it points at.
#pragma once

#include <string>
#include <vector>

#include "book_input.h"

namespace marrowleaf::dev {

struct WarningText {
  std::string text;
  std::string where;                // "Chapter 2 · Line 14 of novel.md"; empty when nothing is known
  std::vector<std::string> breaks;  // "Before “…”", one per scene break made from empty lines
};

// `file_name` is the manuscript's file name as the review names it.
std::vector<WarningText> import_warning_texts(const BookInput& input, const std::string& file_name);

}  // namespace marrowleaf::dev
