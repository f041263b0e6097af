// The keys of the notes in the generated text, and the room a run writes into some of them. The
// note's number is written as a string: inside the author's text, which the generator writes as
// string literals, a quotation mark always stands escaped, so `(note: "N", ` is found nowhere but
// in a key.
#include "note_keys.h"

#include <algorithm>
#include <string_view>

#include "typeset/note_places.h"

namespace marrowleaf::typeset {

namespace {

constexpr std::string_view kKeyOpening = "#metadata((note: \"";

}  // namespace

void write_note_key(MainWriter& w) {
  w.out.append(kKeyOpening);
  w.out.append(std::to_string(w.next_note++));
  w.out.append("\", at: ");
  if (w.current_block) {
    w.out.push_back('(');
    w.out.append(std::to_string(w.current_block->first));
    w.out.append(", ");
    w.out.append(std::to_string(w.current_block->second));
    w.out.push_back(')');
  } else {
    w.out.append("none");
  }
  w.out.append("))<");
  w.out.append(kNoteEntryLabel);
  w.out.push_back('>');
}

std::string with_note_rooms(std::string main, const std::vector<NoteRoom>& rooms) {
  if (rooms.empty()) return main;
  std::vector<NoteRoom> sorted = rooms;
  std::sort(sorted.begin(), sorted.end(), [](const NoteRoom& a, const NoteRoom& b) { return a.note < b.note; });
  std::string out;
  out.reserve(main.size() + 16 * rooms.size());
  std::size_t copied = 0;
  for (std::size_t at = main.find(kKeyOpening); at != std::string::npos; at = main.find(kKeyOpening, at + 1)) {
    const std::size_t digits = at + kKeyOpening.size();
    std::size_t end = digits;
    std::uint64_t note = 0;
    while (end < main.size() && main[end] >= '0' && main[end] <= '9' && end - digits < 19) {
      note = note * 10 + static_cast<std::uint64_t>(main[end] - '0');
      ++end;
    }
    if (end == digits || main.compare(end, 3, "\", ") != 0) continue;
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), note,
                                        [](const NoteRoom& r, std::uint64_t n) { return r.note < n; });
    if (found == sorted.end() || found->note != note || found->lines == 0) continue;
    end += 3;
    out.append(main, copied, end - copied);
    out.append("room: ");
    out.append(std::to_string(found->lines));
    out.append(", ");
    copied = end;
  }
  if (copied == 0) return main;
  out.append(main, copied, std::string::npos);
  return out;
}

}  // namespace marrowleaf::typeset
