// Inline runs as typographic XHTML: styles, checked links and numbered note references.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/inline.h"
#include "model/link.h"
#include "model/text.h"
#include "xhtml.h"

namespace marrowleaf::epub {

// The runs in order; the quotation state runs through them (and their nested content).
void write_inlines(XhtmlWriter& w, std::span<const model::Inline> runs, model::QuoteState& state);
// The runs with a fresh quotation state.
void write_inlines(XhtmlWriter& w, std::span<const model::Inline> runs);
// Records the note (numbered per document) and writes its reference.
void write_note_ref(XhtmlWriter& w, const std::vector<model::Block>& note);

using model::link_target;

}  // namespace marrowleaf::epub
