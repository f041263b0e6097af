// A story paragraph's run items cleaned (characters, white space, edge spaces, merging) and
// nested into the book's inline runs; the plain text of runs; joining paragraphs in a cell.
#pragma once

#include <string>
#include <vector>

#include "docx/records.h"
#include "model/inline.h"

namespace marrowleaf::import::docx {

void normalize_runs(std::vector<RunItem>& runs);
std::vector<model::Inline> runs_to_inlines(const std::vector<RunItem>& runs);
std::string runs_plain_text(const std::vector<RunItem>& runs);
void append_cell_paragraph(std::vector<RunItem>& cell, const std::vector<RunItem>& paragraph);

// White space of the run rules: Unicode White_Space without U+00A0, U+2007 and U+202F.
bool is_run_space(char32_t c);
// A text of White_Space only (the three kept characters count as white space here).
bool is_blank_text(const std::string& text);
// A text item with non-blank text, or any item that is neither text nor a line break.
bool has_content(const RunItem& item);
// Every item is a line break or a text of White_Space only.
bool empty_of_text(const std::vector<RunItem>& runs);
// A line-break item without formatting.
RunItem plain_break();
// A text item without formatting.
RunItem plain_text_item(std::string text);

}  // namespace marrowleaf::import::docx
