// Names of the edit operations and of the wrapping forms.
#include "app_api/op.h"

namespace marrowleaf::app {

// Three tables of strings give the edit operations their hyphenated tags and their variant names,
// and the wrap forms theirs; the two operation tables run in the same order, so one index serves
// both, as 5 does for wrap-blocks and WrapBlocks.
const char* const kOpTags[kOpCount] = {
    "move-section",        "split-section",       "merge-sections", "merge-sections-keep-title",
    "set-block-kind",      "wrap-blocks",         "edit-nested",    "set-section-design",
    "set-kind-design",     "set-section-kind",    "set-section-title", "set-section-numbering",
    "edit-paragraph",      "edit-table-cell",     "insert-block",   "remove-block",
    "set-image",           "set-metadata",
};

// An entry left out would shift the names behind it and leave a null pointer at the end.
const char* const kOpVariantNames[kOpCount] = {
    "MoveSection",      "SplitSection",    "MergeSections",   "MergeSectionsKeepTitle",
    "SetBlockKind",     "WrapBlocks",      "EditNested",      "SetSectionDesign",
    "SetKindDesign",    "SetSectionKind",  "SetSectionTitle", "SetSectionNumbering",
    "EditParagraph",    "EditTableCell",   "InsertBlock",     "RemoveBlock",
    "SetImage",         "SetMetadata",
};

const char* const kWrapFormNames[2] = {"block-quote", "verse"};

}  // namespace marrowleaf::app
