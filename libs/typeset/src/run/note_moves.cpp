// Room for the notes left behind by their marks' lines: each pass that still finds one a page
// before its mark gives it a line more, so that the mark's line and the lines it keeps with it
// move on with the note.
#include "run/note_moves.h"

#include <algorithm>

namespace marrowleaf::typeset {

bool give_note_rooms(std::vector<NoteRoom>& rooms, const std::vector<NoteApart>& apart, std::uint64_t pages) {
  const auto behind = std::count_if(apart.begin(), apart.end(),
                                    [](const NoteApart& n) { return n.entry_page < n.mark_page; });
  if (4 * static_cast<std::uint64_t>(behind) > pages) return false;
  bool given = false;
  std::vector<std::uint64_t> grown;  // a line with several notes apart grows once a pass
  for (const NoteApart& note : apart) {
    if (note.entry_page >= note.mark_page) continue;
    const std::uint64_t mover = note.first_on_line;
    if (std::find(grown.begin(), grown.end(), mover) != grown.end()) continue;
    grown.push_back(mover);
    auto found = std::find_if(rooms.begin(), rooms.end(), [&](const NoteRoom& r) { return r.note == mover; });
    if (found == rooms.end()) {
      rooms.push_back(NoteRoom{mover, kFirstNoteRoom});
      given = true;
    } else if (found->lines < kMostNoteRoom) {
      ++found->lines;
      given = true;
    }
  }
  return given;
}

}  // namespace marrowleaf::typeset
