// Small values of the command answers, each written as one compact JSON value where the
// caller's writer stands: trims, texts in two languages, retailers, alignments, and sections.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "model/json_text.h"
#include "model/print_target.h"
#include "model/section.h"
#include "model/style.h"
#include "model/block.h"
#include "typeset/params.h"

namespace marrowleaf::desktop {

// {"width_mm":…,"height_mm":…}: shortest 32-bit texts, ".0" on whole numbers, null if not finite.
void write_trim_size(model::json::Writer& w, const model::TrimSize& trim);
// {"en":…,"de":…}, both always.
void write_words(model::json::Writer& w, const typeset::Words& words);
void write_retailer(model::json::Writer& w, model::Retailer retailer);
void write_align(model::json::Writer& w, model::Align align);
// {"type":"auto"}, {"type":"none"}, {"type":"explicit","value":n}
void write_numbering(model::json::Writer& w, const model::Numbering& numbering);
// A 32-bit float as above: the number, or null when it is not finite.
void write_f32_or_null(model::json::Writer& w, float value);
// The text, or null when there is none.
void write_text_or_null(model::json::Writer& w, const std::optional<std::string>& text);

// The section as the book file holds it, compact; the error is the depth writer's.
Result<std::string, std::string> write_section(const model::Section& section);

}  // namespace marrowleaf::desktop
