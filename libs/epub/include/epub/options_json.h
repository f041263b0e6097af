// EpubOptions as JSON: every field under its own name, enumerations as numbers, nested records
// as objects, null for an absent optional. Font files appear by family, file name and style;
// their bytes come from the e-book font table.
#pragma once

#include <string>

#include "base/result.h"
#include "epub/records.h"
#include "model/json.h"

namespace marrowleaf::epub {

std::string epub_options_to_json(const EpubOptions& options);

// Sets the fields the object names, leaving the others as they are; an unknown key, a value of
// the wrong type or out of range, or a font file the table lacks is an error (its message).
Status<std::string> apply_epub_options_json(const model::json::Value& value, EpubOptions& options);

// The faces of the e-book font table for a family, in table order.
std::vector<EpubFont> ebook_fonts(std::string_view family);

}  // namespace marrowleaf::epub
