// Tags, names and equality of import warnings, and the display text of import errors.
#include "import/warning.h"

#include <array>
#include <cstddef>

namespace marrowleaf::import {

namespace {

// The two spellings of one warning kind: a hyphenated tag and a CamelCase name.
struct KindNames {
  std::string_view tag;
  std::string_view name;
};

// Indexed by the numeric value of WarningKind, so the rows must stand in the order of its
// enumerators. A new kind needs its row at the same position and a larger size here; a row too few
// would compile and leave empty strings at the end.
constexpr std::array<KindNames, 23> kWarningKindNames{{
    {"no-title", "NoTitle"},
    {"no-chapters", "NoChapters"},
    {"text-before-first-chapter", "TextBeforeFirstChapter"},
    {"title-page-replaced", "TitlePageReplaced"},
    {"table-of-contents-removed", "TableOfContentsRemoved"},
    {"table-flattened", "TableFlattened"},
    {"table-simplified", "TableSimplified"},
    {"text-box-skipped", "TextBoxSkipped"},
    {"image-unsupported", "ImageUnsupported"},
    {"image-missing", "ImageMissing"},
    {"tracked-changes-accepted", "TrackedChangesAccepted"},
    {"line-breaks-joined", "LineBreaksJoined"},
    {"page-breaks-ignored", "PageBreaksIgnored"},
    {"scene-breaks-from-blank-lines", "SceneBreaksFromBlankLines"},
    {"damaged-file", "DamagedFile"},
    {"footnote-missing", "FootnoteMissing"},
    {"footnote-unused", "FootnoteUnused"},
    {"verse-not-closed", "VerseNotClosed"},
    {"front-matter-key-ignored", "FrontMatterKeyIgnored"},
    {"list-flattened", "ListFlattened"},
    {"end-mark-removed", "EndMarkRemoved"},
    {"image-position-dropped", "ImagePositionDropped"},
    {"alternative-format-skipped", "AlternativeFormatSkipped"},
}};

}  // namespace

// The cast is used as an index with no range check, so the kind must be a declared one with a row
// in the table.
std::string_view warning_kind_tag(WarningKind kind) {
  return kWarningKindNames[static_cast<std::size_t>(kind)].tag;
}

std::string_view warning_kind_name(WarningKind kind) {
  return kWarningKindNames[static_cast<std::size_t>(kind)].name;
}

// The tag is picked by which alternative the variant holds, so this list must follow the order of
// the alternatives in WarningDetail.
std::string_view warning_detail_tag(const WarningDetail& detail) {
  static constexpr std::array<std::string_view, 5> kTags{"image", "footnote", "front-matter-key",
                                                        "fence", "scene-breaks"};
  return kTags[detail.index()];
}

bool warning_detail_eq(const std::optional<WarningDetail>& a, const std::optional<WarningDetail>& b) {
  // Two absent details are equal, and an absent one differs from a present one. After this line
  // both can be dereferenced.
  if (!a || !b) return !a && !b;
  // Variant equality compares the alternative first, then the fields; an absent image name
  // equals only an absent one, and scene breaks compare position by position.
  return *a == *b;
}

// For an empty file the reason replaces the standard sentence if there is one. A size error shows
// its reason alone, and any other kind puts the reason after a fixed opening.
std::string import_error_message(const ImportError& error) {
  if (error.kind == ImportError::Kind::Empty) return error.reason.empty() ? "the file is empty" : error.reason;
  if (error.kind == ImportError::Kind::TooLarge) return error.reason;
  return "this is not a Word document (.docx): " + error.reason;
}

}  // namespace marrowleaf::import
