// Room for the notes left behind by their marks' lines: each pass that still finds one a page
// before its mark gives it a line more, so that the mark's line and the lines it keeps with it
// move on with the note.
#include "run/note_moves.h"

#include <algorithm>

namespace marrowleaf::typeset {

bool give_note_rooms(std::vector<NoteRoom>& rooms, const std::vector<NoteApart>& apart) {
  bool given = false;
  for (const NoteApart& note : apart) {
    if (note.entry_page >= note.mark_page) continue;
    auto found = std::find_if(rooms.begin(), rooms.end(), [&](const NoteRoom& r) { return r.note == note.note; });
    if (found == rooms.end()) {
      rooms.push_back(NoteRoom{note.note, kFirstNoteRoom});
      given = true;
    } else if (found->lines < kMostNoteRoom) {
      ++found->lines;
      given = true;
    }
  }
  return given;
}

}  // namespace marrowleaf::typeset
