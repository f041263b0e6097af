// What the Word reader sees, for the developer tool: the story records of a document, and the
// heading marks of its paragraphs, as JSON text.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace marrowleaf::import {

// {"main_part","sections","notes","items","pictures","warnings"}; with `inlines` every
// paragraph also shows its runs as book inlines after cleaning. Errors are the import's message.
Result<std::string, std::string> docx_story_json(std::string_view bytes, bool inlines);

// {"body_size","typical_gap","records":[…]}: the paragraph records and their marks.
Result<std::string, std::string> docx_marks_json(std::string_view bytes);

}  // namespace marrowleaf::import
