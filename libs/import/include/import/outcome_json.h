// The JSON text of an import outcome, for the developer tool and the golden tests: the book as
// book.json, the pictures' records without their bytes, and the warnings in their wire form.
#pragma once

#include <string>

#include "base/result.h"
#include "import/outcome.h"

namespace marrowleaf::import {

// Pretty JSON with the keys "book", "pictures" and "warnings"; fails only when the book nests
// too deeply to be written.
Result<std::string, std::string> outcome_to_json(const ImportOutcome& outcome);

}  // namespace marrowleaf::import
