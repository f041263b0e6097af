// Walks of the book's content for the print preflight, block by block: redacted text, pictures
// that bleed, pictures missing or damaged, missing descriptions and notes to self left in the
// text; the scan for such notes; the findings on pictures that design parameters name; and the
// lookup of a section's choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/block.h"
#include "model/book.h"
#include "typeset/design.h"
#include "typeset/finding.h"
#include "typeset/preflight_pages.h"

namespace marrowleaf::typeset {

using BlockPlace = std::pair<std::uint64_t, std::uint64_t>;  // (section, top-level block)

struct RedactionCount {
  std::uint64_t count = 0;
  std::optional<BlockPlace> first;
};

struct BleedPictures {
  std::uint64_t count = 0;
  std::optional<BlockPlace> first;
  std::vector<Finding> findings;  // CAPTION_NOT_PRINTED of the captioned ones
};

// Each walk takes the section index, the index of the top-level block and that block, and
// descends by itself: into quotations, list items, table captions and cells, picture captions,
// verse lines and the blocks of footnotes, which report at the top-level block.

// Counts each block whose own text holds redacted words once: paragraphs, headings, verse, a
// picture's caption, a table's caption and cells.
void redaction_walk(std::uint64_t section, std::uint64_t index, const model::Block& block, RedactionCount& out);
// The top-level block itself, when it is a picture placed "bleed".
void bleed_picture_walk(std::uint64_t section, std::uint64_t index, const model::Block& block, BleedPictures& out);
void bleed_flag_walk(std::uint64_t section, std::uint64_t index, const model::Block& block, bool& flag);
// Every picture block at any depth: MISSING_IMAGE or DAMAGED_IMAGE (errors).
void picture_state_walk(std::uint64_t section, std::uint64_t index, const model::Block& block,
                        PictureStatusCache& cache, std::vector<Finding>& out);
// Every picture block at any depth whose description is blank: MISSING_ALT_TEXT (warnings).
void alt_text_walk(std::uint64_t section, std::uint64_t index, const model::Block& block, std::vector<Finding>& out);
// The letters before each soft hyphen of the text of every block at any depth, each the word's
// letters up to it (its other soft hyphens left out): "Kirch" and "Kirchturm" of
// "Kirch\u00ADturm\u00ADuhr".
void soft_hyphen_walk(const model::Block& block, std::set<std::string>& heads);
void soft_hyphen_heads(std::string_view text, std::set<std::string>& heads);
// The text of every block at any depth searched with leftover_markers.
void marker_walk(std::uint64_t section, std::uint64_t index, const model::Block& block, std::vector<Finding>& out);

// Appends at most one LEFTOVER_MARKER (warning): the first of "***", "[TK]" (any case) and
// "TODO" (as a word) in the text, with an excerpt around it.
void leftover_markers(std::vector<Finding>& out, std::string_view text, const FindingLocation& location);
// The first acceptable byte position of the marker; `upper` is the text with ASCII letters
// upper-cased.
std::optional<std::size_t> find_marker(std::string_view text, std::string_view upper, std::string_view marker);

// (parameter name, picture id) references of the design's pictures, checked when the parameter
// is shown: MISSING_IMAGE or DAMAGED_IMAGE of the design (warnings, no location).
std::vector<Finding> design_picture_findings(const std::vector<std::pair<std::string, std::string>>& references,
                                             const ResolvedDesign& design, PictureStatusCache& cache);

// Whether the section's own value of the parameter, else the book's, is that choice; false when
// neither list holds the parameter.
bool section_choice_is(const std::vector<ParamList>& sections, const ParamList& book, std::size_t index,
                       std::string_view name, std::string_view choice);

}  // namespace marrowleaf::typeset
