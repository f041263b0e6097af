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

// For each note whose text stands on a page before its mark, gives the first note on the mark's
// line (the one by which the engine moves the line) room below its text, or a line more than it
// had; one with the most room keeps what it has, and a note whose text stands after its mark
// gets none (no room brings it back). A book of `pages` pages where such notes stand on one page
// in four or more is crowded with notes: moving a line on only pushes its notes on to the next
// pages, and none gets room. Returns whether any room was given.
bool give_note_rooms(std::vector<NoteRoom>& rooms, const std::vector<NoteApart>& apart, std::uint64_t pages);

}  // namespace marrowleaf::typeset
