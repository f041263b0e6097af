// The JSON text of an import outcome, for the developer tool and the golden tests: the book as
// book.json, the pictures' records without their bytes, and the warnings in their wire form.
#pragma once

#include <string>

#include "base/result.h"
#include "import/outcome.h"
#include "model/json_text.h"

namespace marrowleaf::import {

// Pretty JSON with the keys "book", "pictures" and "warnings"; fails only when the book nests
// too deeply to be written.
Result<std::string, std::string> outcome_to_json(const ImportOutcome& outcome);

// The warnings as one array in their wire form (kind, location, section, message, detail).
void write_warnings(model::json::Writer& w, const std::vector<ImportWarning>& warnings);

}  // namespace marrowleaf::import
