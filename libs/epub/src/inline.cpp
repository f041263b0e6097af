// Inline XHTML: typographic text, styled runs, links whose targets are checked and encoded, and
// footnote references (a note met inside a link is referenced after the link closes).
#include "inline.h"

#include <fmt/format.h>

#include "base/unicode.h"

namespace marrowleaf::epub {

namespace unicode = base::unicode;

// The note's number is its place in the list after it is added, so the first note gets id "fnref1"
// and links to "#fn1". Only a pointer is kept, so the blocks must outlive the writer's use of its
// notes.
void write_note_ref(XhtmlWriter& w, const std::vector<model::Block>& note) {
  w.notes.push_back(&note);
  const std::string n = std::to_string(w.notes.size());
  const std::string id = "fnref" + n;
  const std::string href = "#fn" + n;
  w.open("sup");
  w.text_element("a", {{"epub:type", "noteref"}, {"role", "doc-noteref"}, {"id", id}, {"href", href}}, n);
  w.end_element();
}

namespace {

// Passes the caller's quotation state on, so a quotation opened before a styled run can close
// inside it.
void styled(XhtmlWriter& w, const char* name, const Attrs& attrs,
            const std::vector<model::Inline>& content, model::QuoteState& state) {
  w.open(name, attrs);
  write_inlines(w, content, state);
  w.end_element();
}

}  // namespace

void write_inlines(XhtmlWriter& w, std::span<const model::Inline> runs, model::QuoteState& state) {
  using I = model::Inline;
  for (const I& run : runs) {
    if (const auto* t = run.get_if<I::Text>()) {
      w.escape_text(model::typographic_text(t->text, state, w.context.primary_language, w.context.quotes));
    } else if (const auto* e = run.get_if<I::Emphasis>()) {
      styled(w, "em", {}, e->content, state);
    } else if (const auto* s = run.get_if<I::Strong>()) {
      styled(w, "strong", {}, s->content, state);
    } else if (const auto* sc = run.get_if<I::SmallCaps>()) {
      styled(w, "span", {{"class", "smcp"}}, sc->content, state);
    } else if (const auto* r = run.get_if<I::Redacted>()) {
      styled(w, "span", {{"class", "redacted"}}, r->content, state);
    } else if (const auto* sup = run.get_if<I::Superscript>()) {
      styled(w, "sup", {}, sup->content, state);
    } else if (const auto* sub = run.get_if<I::Subscript>()) {
      styled(w, "sub", {}, sub->content, state);
    } else if (run.is<I::LineBreak>()) {
      w.empty("br");
      // A break counts as a space, so a quotation mark at the start of the next line is seen as
      // following white space.
      state.previous = U' ';
    } else if (const auto* link = run.get_if<I::Link>()) {
      // XHTML forbids a link within a link, so a nested one is written as its content alone, as is
      // a link whose target is refused.
      const auto target = w.inside_link ? std::nullopt : link_target(link->url);
      if (!target) {
        write_inlines(w, link->content, state);
        continue;
      }
      w.inside_link = true;
      styled(w, "a", {{"href", *target}}, link->content, state);
      w.inside_link = false;
      std::vector<const std::vector<model::Block>*> pending;
      // Notes met inside the link waited here, because their references are links too. The swap
      // empties the list first; the references then follow the closed link in the order they were
      // met.
      pending.swap(w.pending_notes);
      for (const auto* note : pending) write_note_ref(w, *note);
    } else if (const auto* note = run.get_if<I::Footnote>()) {
      if (w.inside_link) w.pending_notes.push_back(&note->blocks);
      else write_note_ref(w, note->blocks);
    }
  }
}

void write_inlines(XhtmlWriter& w, std::span<const model::Inline> runs) {
  model::QuoteState state{};
  write_inlines(w, runs, state);
}

}  // namespace marrowleaf::epub
