// The page check's figure of the notes whose text does not begin on their mark's page.
#pragma once

#include "model/json_text.h"
#include "typeset/engine_document.h"

namespace marrowleaf::dev {

// "misplaced_notes": {"count", "notes": [{"note", "mark", "mark_page", "entry_page"}]}: each note
// by its number in the generated text (from 0) and its mark as printed, the pages as indexes
// (from 0), in the order of the marks.
void write_misplaced_notes(model::json::Writer& w, const typeset::Document& document);

}  // namespace marrowleaf::dev
