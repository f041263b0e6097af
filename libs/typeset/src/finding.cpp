// The finding record: codes of the kinds, the constructor that renders the message, and the
// sort by severity.
#include "typeset/finding.h"

#include <algorithm>

namespace marrowleaf::typeset {

// Gives each print finding its stable code, its message and its place in the list. new_finding
// builds the whole record at once, with the text taken from finding_message. sort_findings later
// orders a finished list.
std::string_view finding_code(const FindingKind& kind) {
  static constexpr std::string_view kCodes[] = {
      "MARGIN_INSIDE",     "CONTENT_IN_MARGIN",  "TOO_FEW_PAGES",          "TOO_MANY_PAGES",
      "ODD_PAGE_COUNT",    "FONT_NOT_EMBEDDED",  "IMAGE_RESOLUTION",       "BLEED_REQUIRED",
      "CAPTION_NOT_PRINTED", "MISSING_IMAGE",    "MISSING_IMAGE",          "DAMAGED_IMAGE",
      "DAMAGED_IMAGE",     "METADATA_MISSING",   "INVALID_LANGUAGE",       "INVALID_ISBN",
      "EMPTY_SECTION",     "CHAPTER_NUMBER",     "LEFTOVER_MARKER",        "MISSING_ALT_TEXT",
      "TITLES_NOT_PRINTED", "CONTENTS_LONG",     "TABLE_OVERFLOW",         "PAGE_END_HYPHEN",
      "HYPHEN_RUN",        "LARGE_PRINT_SMALL_TRIM", "NARROW_MARGINS_THICK_BOOK", "REDACTED_TEXT",
      "LAYOUT_NOT_SETTLED", "NOTE_MISPLACED"};
  // This checks the count only: the codes must stand in the order of the variant's alternatives.
  // Two codes appear twice, so a code alone need not identify the kind.
  static_assert(std::size(kCodes) == std::variant_size_v<FindingKind>);
  return kCodes[kind.index()];
}

Finding new_finding(Severity severity, FindingKind kind, FindingLocation location) {
  // Rendered first, because the next line moves kind away.
  std::string message = finding_message(kind);
  return Finding{std::move(message), std::move(location), std::move(kind), severity};
}

void sort_findings(std::vector<Finding>& findings) {
  // Stable, so findings of equal severity keep the order they were added in.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.severity > b.severity; });
}

}  // namespace marrowleaf::typeset
