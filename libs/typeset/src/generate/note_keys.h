// The key each note's text begins with in the generated text: which note it is (its number in
// writing order) and the top-level block that holds its mark, so that the run and the checks can
// tell where each mark and each note's text stand on the pages; and the room a run asks for
// below the text of a note whose mark's line moved on without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "typeset/main_file.h"

namespace marrowleaf::typeset {

// "#metadata((note: N, at: (S, B)))<vellar-note-entry>", or without `at` outside a section's
// body; the style layer reads it to mark the note's mark as well.
void write_note_key(MainWriter& writer);

// Room below a note's text, in lines of the body text: where the page cannot give it beside
// the note, the engine moves the mark's line on with its note.
struct NoteRoom {
  std::uint64_t note = 0;
  std::uint64_t lines = 0;
  bool operator==(const NoteRoom&) const = default;
};

// `main` with the room written into the keys of those notes (any order; a note the text does
// not hold is passed over).
std::string with_note_rooms(std::string main, const std::vector<NoteRoom>& rooms);

}  // namespace marrowleaf::typeset
