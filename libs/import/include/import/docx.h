// The Word import: the bytes of a .docx manuscript to a book with its pictures and warnings.
#pragma once

#include <string_view>

#include "base/result.h"
#include "import/outcome.h"
#include "import/warning.h"

namespace marrowleaf::import {

// Reads no file and keeps no state; fails only when the input is no Word document or is empty.
Result<ImportOutcome, ImportError> import_docx(std::string_view bytes);

}  // namespace marrowleaf::import
