// Reading a Word package up to its stories: the fixed order of the part reads, the core
// properties, and the notes turned into blocks before the main story refers to them.
#include "docx/stories.h"

#include "base/xml.h"
#include "docx/inline_runs.h"
#include "docx/paragraph_blocks.h"
#include "docx/story.h"
#include "unicode_text.h"

namespace marrowleaf::import::docx {

namespace {

using base::xml::Event;
using base::xml::EventKind;

// Reads the footnotes or endnotes part as a story of its own and files its blocks under kind and
// id. A missing or unreadable part is no error: the notes just stay absent, and references to them
// find nothing.
void read_notes(DocxPackage& package, const StyleTable& styles, const NumberingTable& numbering,
                const Relationships& main_relationships, RelationshipKind kind, NoteTable& notes,
                PictureStore& pictures, std::vector<ImportWarning>& warnings, ReadBudget& budget) {
  const Relationship* r = main_relationships.first_internal(kind);
  if (!r) return;
  PartRead<std::string> text = read_part_text(package, r->target);
  if (!text.ok()) return;
  // Relationship ids are local to a part, so pictures and links in the notes resolve against this
  // part's own list, not the main document's.
  Relationships note_relationships = read_relationships(package, r->target);
  std::size_t before = warnings.size();
  // While notes are read the note table is empty, so a note reference inside a note finds no entry
  // and adds nothing.
  const NoteTable no_notes;
  budget.add_input(text.content.size());
  StoryContext ctx{package, styles, numbering, note_relationships, no_notes, pictures, warnings, nullptr, &budget};
  Story story = read_story(text.content, ctx);
  const char* label = kind == RelationshipKind::Footnotes ? "In a footnote" : "In an endnote";
  // Only warnings added by this call are reworded. Their paragraph numbers count within the notes
  // part and would mislead in the main text, so "Paragraph 3: an embedded object..." becomes "In a
  // footnote: an embedded object..." and the location becomes 0.
  for (std::size_t i = before; i < warnings.size(); ++i) {
    ImportWarning& w = warnings[i];
    w.location = 0;
    std::size_t colon = w.message.find(": ");
    if (w.message.size() >= 10 && w.message.starts_with("Paragraph ") && colon != std::string::npos) {
      w.message = std::string(label) + ": " + w.message.substr(colon + 2);
    }
  }
  for (StoryItem& item : story.items) {
    // Paragraphs outside any numbered note have no key to be filed under.
    if (item.note_kind == NoteKind::None) continue;
    normalize_runs(item.runs);
    std::vector<model::Block> blocks = paragraph_blocks(item.runs, item.paragraph, nullptr);
    // The first paragraph of a note creates its entry and later ones append, so a note of three
    // paragraphs keeps them in order under one key.
    std::vector<model::Block>& note = notes[{item.note_kind, item.note_id}];
    note.insert(note.end(), std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
  }
}

}  // namespace

// `target` points at the field of the element just opened, or is null, and text gathers in
// `buffer` until the next end tag. Damaged XML ends the loop, and the values found so far are
// kept.
CoreProperties read_core_properties(std::string_view xml) {
  CoreProperties core;
  std::optional<std::string>* target = nullptr;
  std::string buffer;
  base::xml::Tokenizer tokens(xml);
  while (true) {
    Event e = tokens.next();
    if (e.kind == EventKind::EndOfInput || e.kind == EventKind::Error) break;
    switch (e.kind) {
      case EventKind::StartTag: {
        std::string_view local = base::xml::local_name(e.name);
        target = local == "title" ? &core.title : local == "creator" ? &core.creator
                 : local == "language"                               ? &core.language
                                                                     : nullptr;
        buffer.clear();
        break;
      }
      case EventKind::Text:
        if (target) base::xml::append_normalized_text(buffer, e.text);
        break;
      case EventKind::Reference:
        if (target) {
          if (auto c = base::xml::reference_character(e.name)) text::append_utf8(buffer, *c);
        }
        break;
      case EventKind::EndTag:
        if (target) {
          std::string_view value = text::trim_white_space(buffer);
          // The first value that is not blank wins: a blank title leaves the field unset, and a
          // second title does not replace the first.
          if (!value.empty() && !*target) *target = std::string(value);
        }
        target = nullptr;
        break;
      default: break;
    }
  }
  return core;
}

Result<DocxStories, ImportError> read_docx_stories(std::string_view bytes, std::uint64_t budget) {
  auto opened = open_docx_package(bytes);
  if (!opened) return err(std::move(opened.error()));
  DocxPackage& package = opened.value();
  package.budget_left = budget;
  // The empty part name stands for the package itself, whose relationships lead to the main part
  // and the core properties.
  Relationships package_relationships = read_relationships(package, "");
  auto main = main_document_part(package, package_relationships);
  if (!main) return err(ImportError::not_docx(main.error()));
  PartRead<std::string> main_text = read_part_text(package, main.value());
  if (!main_text.ok()) {
    return err(ImportError::not_docx(main_text.state == PartRead<std::string>::State::Error
                                         ? main_text.error
                                         : "it has no main document part"));
  }
  DocxStories out;
  out.main_part = main.value();
  const Relationship* core_rel = package_relationships.first_internal(RelationshipKind::CoreProperties);
  // A package without a relationship for the core properties is tried at their customary place;
  // failing that too, the fields stay unset and the import goes on.
  PartRead<std::string> core_text = read_part_text(package, core_rel ? core_rel->target : "docProps/core.xml");
  if (core_text.ok()) out.core = read_core_properties(core_text.content);
  Relationships main_relationships = read_relationships(package, out.main_part);
  auto styles_text = related_part_text(package, main_relationships, RelationshipKind::Styles);
  StyleTable styles = styles_text ? read_style_table(*styles_text) : StyleTable{};
  auto numbering_text = related_part_text(package, main_relationships, RelationshipKind::Numbering);
  NumberingTable numbering = numbering_text ? read_numbering_table(*numbering_text) : NumberingTable{};
  out.styles_language = styles.default_language;
  // What the stories keep grows with the text they are read from: eight times it, as the book
  // built from the stories afterwards may take as much again.
  ReadBudget read_budget(main_text.content.size(), 8);
  read_notes(package, styles, numbering, main_relationships, RelationshipKind::Footnotes, out.notes, out.pictures,
             out.warnings, read_budget);
  read_notes(package, styles, numbering, main_relationships, RelationshipKind::Endnotes, out.notes, out.pictures,
             out.warnings, read_budget);
  // Must be taken after both notes parts and before the main story, which appends to the same
  // list.
  out.note_warnings = out.warnings.size();
  // The context refers to members of `out`, so `out` has to stay in place until the story is read.
  StoryContext ctx{package, styles, numbering, main_relationships, out.notes, out.pictures, out.warnings,
                   &out.alternative_chunks, &read_budget};
  out.story = read_story(main_text.content, ctx);
  // A story reader stops quietly once the budget is spent, so what it returned may be cut short.
  // This check turns that into a refusal instead of a partial book.
  if (read_budget.spent()) return err(ImportError::too_large(read_budget.refusal()));
  return out;
}

}  // namespace marrowleaf::import::docx
