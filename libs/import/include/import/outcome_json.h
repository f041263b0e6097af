// The JSON text of an import outcome, for the developer tool and the golden tests: the book as
// book.json, the pictures' records without their bytes, and the warnings in their wire form.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "import/outcome.h"
#include "model/json_text.h"

namespace marrowleaf::model::json {
class Writer;
}

namespace marrowleaf::import {

// The "pictures" value of the outcome, and the warnings as one array in their wire form (kind,
// location, section, message, detail), for other writers that show them too.
void write_pictures(model::json::Writer& w, const std::vector<model::Asset>& pictures);
void write_warnings(model::json::Writer& w, const std::vector<ImportWarning>& warnings);

// Pretty JSON with the keys "book", "pictures" and "warnings"; fails only when the book nests
// too deeply to be written.
Result<std::string, std::string> outcome_to_json(const ImportOutcome& outcome);

}  // namespace marrowleaf::import
