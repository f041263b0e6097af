// Inline runs as typographic XHTML: styles, checked links and numbered note references.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/inline.h"
#include "model/text.h"
#include "xhtml.h"

namespace marrowleaf::epub {

// The runs in order; the quotation state runs through them (and their nested content).
void write_inlines(XhtmlWriter& w, std::span<const model::Inline> runs, model::QuoteState& state);
// The runs with a fresh quotation state.
void write_inlines(XhtmlWriter& w, std::span<const model::Inline> runs);
// Records the note (numbered per document) and writes its reference.
void write_note_ref(XhtmlWriter& w, const std::vector<model::Block>& note);

// The href a link's url gives: http(s) with a plain host, or mailto, the rest percent-encoded;
// none for anything else.
std::optional<std::string> link_target(std::string_view url);

}  // namespace marrowleaf::epub
