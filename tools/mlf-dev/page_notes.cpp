// The misplaced-note figure of mlf-dev page-quality: the pairs of mark and note text the engine
// set on different pages, as a list a check can fail on.
#include "page_notes.h"

#include "typeset/note_places.h"

namespace marrowleaf::dev {

void write_misplaced_notes(model::json::Writer& w, const typeset::Document& document) {
  const std::vector<typeset::NoteApart> apart = typeset::notes_apart(document);
  w.key("misplaced_notes");
  w.begin_object();
  w.key("count");
  w.number(std::uint64_t{apart.size()});
  w.key("notes");
  w.begin_array();
  for (const typeset::NoteApart& note : apart) {
    w.begin_object();
    w.key("note");
    w.number(note.note);
    w.key("mark");
    w.string(note.mark);
    w.key("mark_page");
    w.number(note.mark_page);
    w.key("entry_page");
    w.number(note.entry_page);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace marrowleaf::dev
