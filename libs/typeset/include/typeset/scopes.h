// Kind groups and section scopes: the values stored for a group of section kinds or for one
// section, checked against the theme, with the values that follow from other settings (the
// colour cycle, plain pages), and the numbers that sections print.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/book.h"
#include "typeset/design.h"

namespace marrowleaf::typeset {

// "front-matter", "chapters", "parts" or "back-matter".
std::string_view kind_group(model::SectionKind kind);

struct SectionParams {
  std::vector<ParamList> sections;  // one per section; none at all in the quick case
  ParamList book;                   // the design's values; empty in the quick case
  bool section_heads = false;
  std::vector<ParamWarning> warnings;
};

struct SectionNumber {
  std::optional<std::uint32_t> number;
  std::uint32_t expected = 0;
  bool operator==(const SectionNumber&) const = default;
};

SectionParams resolve_section_params(const model::Book& book, const ResolvedDesign& design);
// One stored map at kind or section level into a list; problems appended to `warnings`.
ParamList resolve_scope(const json::Object& stored, const ScopePlace& place, const std::vector<ParamDef>& defs,
                        const std::vector<std::string_view>& apart, std::vector<ParamWarning>& warnings);
// The section's own value of the name, or nullptr (callers fall back to the book's value).
const ParamValue* section_param(const SectionParams& params, std::size_t index, std::string_view name);

std::vector<bool> plain_page_sections(const model::Book& book);
std::vector<SectionNumber> printed_section_numbers(const model::Book& book);

}  // namespace marrowleaf::typeset
