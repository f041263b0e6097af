// Where the notes of a typeset book stand: the page of each note's mark in the text and the page
// its own text begins on. The engine can leave a note's text at the foot of the page before its
// mark, when the line of the mark moves on after the note was set; such a note, or one whose text
// begins on a later page, stands apart from its mark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "typeset/engine_document.h"

namespace marrowleaf::typeset {

// The key at the start of each note's text, and the mark the style layer sets beside the note's
// mark in the text (its value the note's number).
inline constexpr std::string_view kNoteEntryLabel = "vellar-note-entry";
inline constexpr std::string_view kNoteMarkLabel = "vellar-note-mark";

struct NoteApart {
  std::uint64_t note = 0;  // the note's number in the generated text, from 0
  std::string mark;        // the mark as printed ("3"), empty when the page does not show one
  std::optional<std::pair<std::uint64_t, std::uint64_t>> at;  // section and top-level block of the mark
  std::uint64_t mark_page = 0;   // page indexes
  std::uint64_t entry_page = 0;  // where the note's text begins
  // The first note whose mark stands on the same line (this note when it is the first): the
  // engine moves a line on with its notes for that note alone.
  std::uint64_t first_on_line = 0;
  bool operator==(const NoteApart&) const = default;
};

// The notes whose text does not begin on their mark's page, in the order of their marks. A note
// whose text is set twice (a note in a heading that the contents show again) counts by the text
// nearest its mark.
std::vector<NoteApart> notes_apart(const Document& document);

}  // namespace marrowleaf::typeset
