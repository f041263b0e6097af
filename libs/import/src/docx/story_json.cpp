// The story records of a Word document as JSON, for the developer tool.
#include "import/docx_debug.h"

#include "docx/inline_runs.h"
#include "docx/stories.h"
#include "import/outcome_json.h"
#include "model/book_json.h"
#include "model/json_text.h"

namespace marrowleaf::import {

namespace {

using docx::RunItem;
using docx::StoryItem;
using model::json::Writer;

// Runs the story reader over the bytes of a document and writes what it found through one Writer
// into a string sink. docx_story_json drives the order of the output, write_item handles one story
// item, and write_runs serves both paragraph runs and table cells. The name functions index an
// array with the integer value of an enum, so each array has to follow the order of its enum and
// needs a new entry at the matching place when the enum grows. A failed write is returned at once
// with arrays and objects still open, so the partial text is dropped.
const char* role_name(docx::StyleRole r) {
  static const char* kNames[] = {"none", "title", "subtitle", "heading", "quotation", "verse", "caption", "contents"};
  return kNames[static_cast<int>(r)];
}
const char* hint_name(docx::StyleHint h) {
  static const char* kNames[] = {"none", "epigraph", "dedication"};
  return kNames[static_cast<int>(h)];
}
const char* align_name(docx::Alignment a) {
  static const char* kNames[] = {"start", "center", "end", "justify"};
  return kNames[static_cast<int>(a)];
}
const char* list_name(docx::ListKind l) {
  static const char* kNames[] = {"none", "bulleted", "numbered"};
  return kNames[static_cast<int>(l)];
}
const char* note_name(docx::NoteKind n) {
  static const char* kNames[] = {"none", "footnote", "endnote"};
  return kNames[static_cast<int>(n)];
}
// Value 0 gives "inline" and the last value gives "none", unlike the list and note tables, where
// "none" comes first.
const char* wrap_name(docx::WrapKind w) {
  static const char* kNames[] = {"inline", "square", "top-and-bottom", "none"};
  return kNames[static_cast<int>(w)];
}

// Keys that depend on the payload come first, then the flags, link and size that every kind of run
// shares. Note blocks can fail to write; the caller must then give up the writer, because the
// array opened here is not closed.
Status<std::string> write_runs(Writer& w, const std::vector<RunItem>& runs) {
  w.begin_array();
  for (const RunItem& r : runs) {
    w.begin_object();
    w.key("type");
    // The "type" key is already written and waits for its value, so a new payload kind needs its
    // own branch in this chain.
    if (const std::string* t = r.text()) {
      w.string("text");
      w.key("text");
      w.string(*t);
    } else if (r.is_break()) {
      w.string("line-break");
    } else if (const auto* n = std::get_if<docx::NoteItem>(&r.payload)) {
      w.string("note");
      w.key("blocks");
      if (auto ok = model::write_blocks(w, n->blocks); !ok) return ok;
    } else if (const auto* p = std::get_if<docx::PictureItem>(&r.payload)) {
      w.string("picture");
      w.key("name");
      w.string(p->name);
      w.key("alt");
      w.string(p->alt);
      w.key("cx");
      w.number(p->cx);
      w.key("cy");
      w.number(p->cy);
      w.key("wrap");
      w.string(wrap_name(p->wrap));
      // A width appears only when the layout holds one, while placement and side are written for
      // every picture.
      if (p->layout.width) {
        w.key("width");
        w.number(static_cast<unsigned>(*p->layout.width));
      }
      w.key("placement");
      w.string(model::kPlacementNames[static_cast<int>(p->layout.placement)]);
      w.key("side");
      w.string(model::kSideNames[static_cast<int>(p->layout.side)]);
    }
    w.key("flags");
    w.begin_array();
    // Only flags that are set reach the output, in this fixed order: a strong, emphasised run
    // gives "emphasis" then "strong", and a plain run gives an empty array.
    const std::pair<bool, const char*> flags[] = {{r.emphasis, "emphasis"},   {r.strong, "strong"},
                                                  {r.small_caps, "small-caps"}, {r.superscript, "superscript"},
                                                  {r.subscript, "subscript"}, {r.redacted, "redacted"},
                                                  {r.all_caps, "all-caps"}};
    for (const auto& [on, name] : flags) {
      if (on) w.string(name);
    }
    w.end_array();
    if (r.link) {
      w.key("link");
      w.string(*r.link);
    }
    // Leaving the key out keeps an unknown size apart from a real number.
    if (r.size_known) {
      w.key("size");
      w.number(static_cast<unsigned>(r.size));
    }
    w.end_object();
  }
  w.end_array();
  return ok_unit();
}

// Most keys are written even at their default values, so items can be compared key by key. Only
// "style", "inlines" and "table" depend on the item or the caller.
Status<std::string> write_item(Writer& w, const StoryItem& item, bool inlines) {
  w.begin_object();
  w.key("paragraph");
  w.number(item.paragraph);
  w.key("note");
  w.string(note_name(item.note_kind));
  w.key("note_id");
  w.number(item.note_id);
  w.key("section");
  w.number(item.section);
  if (item.style_id) {
    w.key("style");
    w.string(*item.style_id);
  }
  w.key("role");
  w.string(role_name(item.role));
  w.key("level");
  w.number(static_cast<unsigned>(item.level));
  w.key("hint");
  w.string(hint_name(item.hint));
  w.key("list");
  w.string(list_name(item.list));
  w.key("align");
  w.string(align_name(item.alignment));
  // The measures are held as signed 64-bit values, so a negative first-line indent keeps its sign.
  const std::pair<const char*, std::int64_t> measures[] = {
      {"left", item.left},           {"right", item.right},           {"first_line", item.first_line},
      {"style_left", item.style_left}, {"style_first_line", item.style_first_line},
      {"space_before", item.space_before}, {"space_after", item.space_after}};
  for (const auto& [name, v] : measures) {
    w.key(name);
    w.number(v);
  }
  const std::pair<const char*, bool> flags[] = {{"page_break_before", item.page_break_before},
                                                {"section_break_after", item.section_break_after},
                                                {"in_table", item.in_table},
                                                {"in_contents", item.in_contents}};
  for (const auto& [name, v] : flags) {
    w.key(name);
    w.boolean(v);
  }
  w.key("runs");
  if (auto ok = write_runs(w, item.runs); !ok) return ok;
  // Shows what the runs turn into, beside the raw runs above. normalize_runs changes its argument,
  // so it works on a copy and the item stays as read. Table items are left out because their text
  // sits in the cells.
  if (inlines && !item.table) {
    std::vector<RunItem> runs = item.runs;
    docx::normalize_runs(runs);
    w.key("inlines");
    if (auto ok = model::write_inlines(w, docx::runs_to_inlines(runs)); !ok) return ok;
  }
  if (item.table) {
    const docx::StoryTable& t = *item.table;
    w.key("table");
    w.begin_object();
    w.key("columns");
    w.number(t.columns);
    w.key("header_rows");
    w.number(t.header_rows);
    w.key("rows");
    w.begin_array();
    // Each cell states its own column, so its place in the grid need not be worked out from the
    // spans before it.
    for (const auto& row : t.rows) {
      w.begin_array();
      for (const docx::StoryTableCell& c : row) {
        w.begin_object();
        w.key("column");
        w.number(c.column);
        w.key("colspan");
        w.number(static_cast<unsigned>(c.colspan));
        w.key("rowspan");
        w.number(c.rowspan);
        w.key("align");
        w.string(align_name(c.alignment));
        w.key("runs");
        if (auto ok = write_runs(w, c.content); !ok) return ok;
        w.end_object();
      }
      w.end_array();
    }
    w.end_array();
    w.end_object();
  }
  w.end_object();
  return ok_unit();
}

}  // namespace

// Yields either the JSON or a message: a reader error is translated by import_error_message, a
// write error is passed on as it is.
Result<std::string, std::string> docx_story_json(std::string_view bytes, bool inlines) {
  auto read = docx::read_docx_stories(bytes);
  if (!read) return err(import_error_message(read.error()));
  const docx::DocxStories& s = read.value();
  model::json::StringSink sink;
  {
    // The writer lives only inside this block, so it is destroyed before the text is taken out of
    // the sink it refers to.
    Writer w(sink, true);
    w.begin_object();
    w.key("main_part");
    w.string(s.main_part);
    w.key("sections");
    w.begin_array();
    for (const docx::SectionGeometry& g : s.story.sections) {
      w.begin_object();
      w.key("text_width");
      w.number(g.text_width);
      w.key("text_height");
      w.number(g.text_height);
      w.key("left_margin");
      w.number(g.left_margin);
      w.end_object();
    }
    w.end_array();
    w.key("notes");
    w.begin_array();
    // The key pairs the note kind with the id, so a footnote and an endnote with the same number
    // remain two entries.
    for (const auto& [key, blocks] : s.notes) {
      w.begin_object();
      w.key("kind");
      w.string(note_name(key.first));
      w.key("id");
      w.number(key.second);
      w.key("blocks");
      if (auto ok = model::write_blocks(w, blocks); !ok) return err(ok.error());
      w.end_object();
    }
    w.end_array();
    w.key("items");
    w.begin_array();
    for (const StoryItem& item : s.story.items) {
      if (auto ok = write_item(w, item, inlines); !ok) return err(ok.error());
    }
    w.end_array();
    w.key("pictures");
    write_pictures(w, s.pictures.assets);
    w.key("warnings");
    write_warnings(w, s.warnings);
    w.end_object();
  }
  return sink.take();
}

}  // namespace marrowleaf::import
