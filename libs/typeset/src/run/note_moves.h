// The room the run gives the notes it found apart from their marks, pass by pass.
#pragma once

#include <vector>

#include "generate/note_keys.h"
#include "typeset/note_places.h"

namespace marrowleaf::typeset {

// Lines of room a note found with its text on a page before its mark gets first (its mark's line
// and the line the widow and orphan rules keep with it), and the most it gets.
inline constexpr std::uint64_t kFirstNoteRoom = 2;
inline constexpr std::uint64_t kMostNoteRoom = 4;

// Gives each note whose text stands on a page before its mark room below its text, or one line
// more than it had; a note with the most room, or whose text stands after its mark (no room
// brings it back), keeps what it has. Returns whether any room was given.
bool give_note_rooms(std::vector<NoteRoom>& rooms, const std::vector<NoteApart>& apart);

}  // namespace marrowleaf::typeset
