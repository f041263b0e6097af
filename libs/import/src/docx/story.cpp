// The story reader's event loop and element dispatch: which element does what at its start,
// empty and end tag, what is skipped with its content, and the finishing steps.
#include "docx/story.h"

#include <array>

#include "base/xml.h"
#include "docx/story_state.h"
#include "model/identity.h"
#include "unicode_text.h"

namespace marrowleaf::import::docx {

namespace {

using base::xml::Event;
using base::xml::EventKind;

// Elements skipped together with their content. An element neither listed here nor handled in
// body() is transparent: its tags do nothing, but its children are still read. Fallback is listed
// because it repeats in older markup what the Choice beside it already gave.
bool is_skipped_body_element(std::string_view n) {
  static constexpr std::array<std::string_view, 21> kSkipped{
      "delText",  "delInstrText",  "tblPr",     "tblGrid",   "sdtPr",       "sdtEndPr",
      "fldData",  "Fallback",      "separator", "continuationSeparator", "continuationNotice",
      "footnoteRef", "endnoteRef", "annotationRef", "commentReference", "rPrChange",
      "pPrChange", "trPrChange",  "tcPrChange", "tblPrChange", "sectPrChange"};
  for (auto s : kSkipped) {
    if (s == n) return true;
  }
  return false;
}

// Turns tags into calls on one StoryState. While a drawing or a properties element is open, its
// flag in the state sends the tags to that element's own handling; otherwise they reach body().
class Dispatcher {
 public:
  explicit Dispatcher(StoryContext& ctx) : s_(ctx) {}

  Story run(std::string_view xml) {
    base::xml::Tokenizer tokens(xml);
    std::string text;
    while (true) {
      // With the budget spent the reading ends; the import is refused.
      if (s_.ctx.budget && s_.ctx.budget->spent()) break;
      Event e = tokens.next();
      if (e.kind == EventKind::EndOfInput) break;
      // Damage ends the reading but not the story: finish() still runs below, and the paragraphs
      // read so far are returned with the warning.
      if (e.kind == EventKind::Error) {
        s_.push_warning(WarningKind::DamagedFile, s_.counter,
                        "The document is damaged after paragraph " + std::to_string(s_.counter) + " (" +
                            base::xml::describe_error(e) + "); the rest could not be read.");
        break;
      }
      // `skip` counts the open elements of a skipped subtree. For a deleted run, del sets 1, r
      // makes it 2, and the two end tags bring it to 0. The closing tag is consumed here too, so
      // end() never sees it; empty tags leave the count alone.
      if (s_.skip > 0) {
        if (e.kind == EventKind::StartTag) ++s_.skip;
        else if (e.kind == EventKind::EndTag) --s_.skip;
        continue;
      }
      switch (e.kind) {
        case EventKind::StartTag: start(base::xml::local_name(e.name), e.attributes, false); break;
        case EventKind::EmptyTag: start(base::xml::local_name(e.name), e.attributes, true); break;
        case EventKind::EndTag: end(base::xml::local_name(e.name)); break;
        case EventKind::Text:
          text.clear();
          base::xml::append_normalized_text(text, e.text);
          s_.handle_text(text);
          break;
        case EventKind::Reference:
          // An entity that names no known character is left out of the text.
          if (auto c = entity_character(e.name)) {
            text.clear();
            text::append_utf8(text, *c);
            s_.handle_text(text);
          }
          break;
        default: break;
      }
    }
    finish();
    // The items are moved out of the state, so a Dispatcher serves for one run.
    return Story{std::move(s_.items), std::move(s_.sections)};
  }

 private:
  void skip(bool empty) {
    // An empty element has no end tag to bring the count back, so skipping it would swallow what
    // follows.
    if (!empty) s_.skip = 1;
  }

  // The open mode decides what a name means, and each mode returns before body(). The drawing
  // comes first, since everything up to its end tag belongs to it.
  void start(std::string_view n, std::string_view a, bool empty) {
    if (s_.drawing) {
      s_.drawing_element(n, a, empty);
      return;
    }
    if (s_.in_ppr) {
      paragraph_property(n, a, empty);
      return;
    }
    if (s_.in_trpr) {
      if (!s_.row) return;
      if (n == "tblHeader") s_.row->header = toggle_attribute(a);
      else if (n == "gridBefore" || n == "gridAfter") {
        auto v = integer_attribute(a, "val");
        // A missing, unreadable, zero or negative value means no grid columns left out, which also
        // keeps the cast to unsigned from wrapping.
        std::uint64_t count = v && *v > 0 ? static_cast<std::uint64_t>(*v) : 0;
        (n == "gridBefore" ? s_.row->grid_before : s_.row->grid_after) = count;
      } else if (n == "trPrChange") skip(empty);
      return;
    }
    if (s_.in_tcpr) {
      if (!s_.row || s_.row->cells.empty()) {
        // Even with no cell to write to, the change record is skipped: it holds a tcPr of its own,
        // whose end tag would close this mode early.
        if (n == "tcPrChange") skip(empty);
        return;
      }
      CellProperties& c = s_.row->cells.back();
      if (n == "gridSpan") {
        auto v = integer_attribute(a, "val");
        // A missing, unreadable or negative span counts as one column; an explicit 0 is kept as 0.
        c.grid_span = v && *v >= 0 ? *v : 1;
      } else if (n == "vMerge") c.vertical = merge_mark(a);
      else if (n == "hMerge") c.horizontal = merge_mark(a);
      else if (n == "textDirection") {
        auto v = attribute_value(a, "val");
        c.rotated = v && is_rotated(*v);
      } else if (n == "tcPrChange") skip(empty);
      return;
    }
    if (s_.in_tblgrid) {
      // The columns are only counted. A tblGridChange is skipped because the former grid inside it
      // would add its columns to the count.
      if (n == "gridCol") ++s_.grid_columns;
      else if (n == "tblGridChange") skip(empty);
      return;
    }
    if (s_.in_rpr) {
      if (n == "rStyle") s_.char_style = attribute_value(a, "val");
      else if (n == "rPrChange") skip(empty);
      else read_run_property(s_.run_props, n, a);
      return;
    }
    body(n, a, empty);
  }

  void paragraph_property(std::string_view n, std::string_view a, bool empty) {
    // In this place rPr formats the paragraph mark, not any text. pPrChange holds the former
    // properties in a pPr of its own, whose end tag would otherwise end the mode too soon.
    if (n == "rPr" || n == "pPrChange") {
      skip(empty);
    } else if (n == "pStyle") {
      s_.style_id = attribute_value(a, "val");
    } else if (n == "sectPr") {
      s_.start_section(empty);
      // Section properties within a paragraph mean that the section ends with it. The break is
      // assumed here and taken back below if the type turns out to be "continuous".
      if (s_.open) s_.open->section_break_after = true;
    } else if (s_.in_section) {
      if (n == "type") {
        if (attribute_value(a, "val") == std::optional<std::string>("continuous") && s_.open) {
          s_.open->section_break_after = false;
        }
      } else if (n == "pgSz" || n == "pgMar") {
        s_.read_page_setting(n, a);
      }
    } else {
      read_paragraph_property(s_.direct, n, a);
    }
  }

  // Sets the kind and id that the paragraphs inside will belong to, until the end tag resets them.
  // Special notes, and notes without a readable id, are skipped whole.
  void note_start(std::string_view n, std::string_view a, bool empty) {
    auto type = attribute_value(a, "type");
    auto id = integer_attribute(a, "id");
    if ((!type || !is_special_note(*type)) && id) {
      s_.note_kind = n == "footnote" ? NoteKind::Footnote : NoteKind::Endnote;
      s_.note_id = *id;
    } else {
      skip(empty);
    }
  }

  void note_reference(std::string_view n, std::string_view a) {
    auto custom = attribute_value(a, "customMarkFollows");
    // The custom mark is a flag of the open run and is reset when the next run starts.
    if (custom && is_true_flag(*custom) && s_.run_open) s_.custom_mark = true;
    auto id = integer_attribute(a, "id");
    if (!id) return;
    NoteKind kind = n == "footnoteReference" ? NoteKind::Footnote : NoteKind::Endnote;
    auto found = s_.ctx.notes.find({kind, *id});
    // A reference to a note that was not collected leaves nothing in the text.
    if (found == s_.ctx.notes.end()) return;
    // Every reference holds a copy of the note of its own: a note cited many times costs as
    // much as that many notes.
    std::uint64_t copy = 0;
    // The cost is measured and charged before the copy is made. A note of two blocks and 500 bytes
    // of JSON charges 500 plus twice the size of a Block, then 500 more as a copy; if that spends
    // the budget, no copy is made.
    model::block_json_size(copy, found->second);
    s_.charge(copy + found->second.size() * sizeof(model::Block));
    if (s_.ctx.budget) s_.ctx.budget->charge_copy(copy);
    if (s_.ctx.budget && s_.ctx.budget->spent()) return;
    RunItem item;
    item.payload = NoteItem{found->second};
    s_.add_run_item(std::move(item));
  }

  // Handles the elements met outside every special mode. Those that open a state their end tag
  // must undo do nothing when empty, as that end tag never comes.
  void body(std::string_view n, std::string_view a, bool empty) {
    if (n == "p") {
      s_.start_paragraph();
      // An empty paragraph has no end tag, so it is finished at once.
      if (empty) s_.finish_paragraph();
    } else if (n == "pPr") {
      if (!empty && s_.open && !s_.run_open) s_.in_ppr = true;
    } else if (n == "r") {
      // A paragraph without pPr gets no call from that element's end tag, so a run asks for the
      // properties itself.
      s_.apply_paragraph_properties();
      s_.run_open = !empty;
      // Style and direct formatting belong to a single run; without this reset they would carry
      // over into the next one.
      s_.char_style.reset();
      s_.run_props = RunProperties{};
      s_.custom_mark = false;
    } else if (n == "rPr") {
      if (!empty && s_.run_open) s_.in_rpr = true;
    } else if (n == "t") {
      s_.in_text = !empty;
    } else if (n == "tab" || n == "ptab") {
      if (s_.run_open) s_.append_text("\t");
    } else if (n == "br") {
      auto type = attribute_value(a, "type");
      // A page break splits the paragraph, a column break is ignored, and any other type, or none,
      // is a line break within the text.
      if (type == std::optional<std::string>("page")) s_.split_at_page_break();
      else if (type != std::optional<std::string>("column")) s_.add_run_item(line_break());
    } else if (n == "cr") {
      s_.add_run_item(line_break());
    } else if (n == "sym") {
      // Whatever font and character the symbol names, the text gets this one sign.
      s_.append_text("\u2766");
    } else if (n == "softHyphen") {
      s_.append_text("\u00AD");
    } else if (n == "noBreakHyphen") {
      s_.append_text("\u2011");
    } else if (n == "ins" || n == "moveTo") {
      // Inserted and moved-in text is read like any other, while deleted and moved-away text is
      // skipped below. Together this gives the text with all changes accepted; `tracked` leads to
      // one warning at the end.
      s_.tracked = true;
    } else if (n == "del" || n == "moveFrom") {
      s_.tracked = true;
      skip(empty);
    } else if (n == "hyperlink") {
      if (empty) return;
      std::optional<std::string> target;
      if (auto id = attribute_value(a, "id")) {
        const Relationship* r = relationship_by_id(s_.ctx.relationships, *id);
        if (r && r->external) target = r->target;
      }
      // Pushed even without a target, such as for a link within the document, because the end tag
      // pops one entry in any case.
      s_.push_link(std::move(target));
    } else if (n == "fldChar") {
      auto type = attribute_value(a, "fldCharType").value_or("");
      if (type == "begin") s_.push_field(FieldEntry{});
      else if (type == "separate") s_.separate_top_field();
      else if (type == "end") s_.pop_field();
    } else if (n == "fldSimple") {
      if (empty) return;
      FieldEntry f;
      f.instruction = attribute_value(a, "instr").value_or("");
      s_.push_field(std::move(f));
      // The instruction is complete in the attribute, so the field moves on to its result at once.
      // The element's content is that result, and its end tag pops the field.
      s_.separate_top_field();
    } else if (n == "instrText") {
      s_.in_instr = !empty;
    } else if (n == "footnote" || n == "endnote") {
      note_start(n, a, empty);
    } else if (n == "footnoteReference" || n == "endnoteReference") {
      note_reference(n, a);
    } else if (n == "tbl") {
      if (empty) return;
      ++s_.table_depth;
      // Only an outermost table starts a new record. A table inside it just sets the flag and must
      // not clear the rows already gathered.
      if (s_.table_depth == 1) {
        s_.table_start = s_.items.size();
        s_.nested_table = false;
        s_.grid_columns = 0;
        s_.rows.clear();
      } else {
        s_.nested_table = true;
      }
    } else if (n == "tr") {
      if (empty) return;
      TableRowRecord row;
      row.row_start = s_.items.size();
      // A nested row is recorded only at depth 2 and outside notes, to be flattened at its end
      // tag. Rows deeper than that get no record of their own.
      if (s_.table_depth == 1) s_.row = std::move(row);
      else if (s_.table_depth == 2 && s_.note_kind == NoteKind::None) s_.nested_row = std::move(row);
    } else if (n == "tc") {
      if (s_.table_depth == 1 && s_.row) {
        s_.row->cell_starts.push_back(s_.items.size());
        s_.row->cells.emplace_back();
      } else if (s_.table_depth == 2 && s_.nested_row) {
        s_.nested_row->cell_starts.push_back(s_.items.size());
      }
    } else if (n == "trPr") {
      if (empty) return;
      // The mode writes to the outer row, so the properties of a nested row are skipped lest they
      // change it. The same goes for tcPr below.
      if (s_.table_depth == 1) s_.in_trpr = true;
      else skip(empty);
    } else if (n == "tcPr") {
      if (empty) return;
      if (s_.table_depth == 1 && s_.row) s_.in_tcpr = true;
      else skip(empty);
    } else if (n == "sectPr") {
      s_.start_section(empty);
    } else if (n == "pgSz" || n == "pgMar") {
      s_.read_page_setting(n, a);
    } else if (n == "drawing" || n == "pict") {
      if (empty) return;
      s_.apply_paragraph_properties();
      // From here on each tag goes to the drawing, until the end tag of drawing or pict finishes
      // it.
      s_.drawing = DrawingRecord{};
    } else if (n == "txbxContent") {
      s_.push_text_box_warning();
      skip(empty);
    } else if (n == "altChunk") {
      // A part in another format (HTML, RTF, plain text) that the program showing the
      // document converts; its text never reaches the book.
      s_.push_warning(WarningKind::AlternativeFormatSkipped, s_.counter,
                      "Paragraph " + std::to_string(s_.counter) +
                          ": a part of the document in another format (HTML or RTF that another program put "
                          "into it) was skipped: its text is not imported. Paste it into the document as text "
                          "if it belongs to the book.");
      // The pointer is null while notes are read, so only chunks in the main story are counted.
      if (s_.ctx.alternative_chunks) ++*s_.ctx.alternative_chunks;
      skip(empty);
    } else if (n == "object") {
      s_.push_warning(WarningKind::ImageUnsupported, s_.counter,
                      "Paragraph " + std::to_string(s_.counter) +
                          ": an embedded object (e.g. a spreadsheet or formula) was skipped.");
      s_.drop_picture();
      // Skipped whole, so that a preview picture inside the object is not read as a picture of the
      // book.
      skip(empty);
    } else if (n == "tblGrid" && s_.table_depth == 1) {
      // The grid of a nested table fails this test and falls through to the skipped elements,
      // which keeps its columns out of the outer count.
      s_.in_tblgrid = !empty;
    } else if (is_skipped_body_element(n)) {
      skip(empty);
    }
  }

  // Mirrors the modes of start(), except that paragraph and run properties have no early return:
  // their end tags, and that of a sectPr inside a pPr, are handled in the common chain below.
  void end(std::string_view n) {
    if (s_.drawing) {
      if (n == "drawing" || n == "pict") s_.finish_drawing();
      else if (n == "align" || n == "posOffset") s_.drawing->capture = CaptureState::Off;
      else if (n == "positionH" || n == "positionV") s_.drawing->position = PositionState::Outside;
      return;
    }
    if (s_.in_trpr) {
      if (n == "trPr") s_.in_trpr = false;
      return;
    }
    if (s_.in_tcpr) {
      if (n == "tcPr") s_.in_tcpr = false;
      return;
    }
    if (s_.in_tblgrid) {
      if (n == "tblGrid") s_.in_tblgrid = false;
      return;
    }
    if (n == "p") s_.finish_paragraph();
    else if (n == "t") s_.in_text = false;
    else if (n == "r") s_.run_open = false;
    else if (n == "pPr") {
      if (s_.in_ppr) {
        s_.in_ppr = false;
        // With pPr now complete, anything resolved earlier is out of date; clearing the flag makes
        // the next call work the properties out again.
        s_.resolved = false;
        s_.apply_paragraph_properties();
      }
    } else if (n == "rPr") s_.in_rpr = false;
    else if (n == "sectPr") s_.end_section();
    else if (n == "instrText") s_.in_instr = false;
    else if (n == "hyperlink") s_.pop_link();
    else if (n == "fldSimple") s_.pop_field();
    else if (n == "footnote" || n == "endnote") {
      s_.note_kind = NoteKind::None;
      s_.note_id = 0;
    } else if (n == "tr") {
      if (s_.table_depth == 1) {
        s_.end_row();
      } else if (s_.table_depth == 2) {
        // A paragraph still open is finished before its row is flattened.
        s_.finish_paragraph();
        if (s_.nested_row) {
          TableRowRecord row = std::move(*s_.nested_row);
          s_.nested_row.reset();
          s_.flatten_row(row);
        }
      }
    } else if (n == "tbl") {
      // The table is ended while the depth is still 1. The check below keeps a stray end tag from
      // taking the depth below zero.
      if (s_.table_depth == 1) s_.end_table();
      if (s_.table_depth > 0) --s_.table_depth;
    }
  }

  static RunItem line_break() {
    RunItem r;
    r.payload = LineBreakItem{};
    return r;
  }

  // Closes what damaged or cut-off input left open, from the inside out: paragraph, row, table.
  // Nested tables have no record of their own, so the depth can go straight to 0.
  void finish() {
    s_.finish_paragraph();
    if (s_.table_depth > 0) {
      s_.end_row();
      s_.end_table();
      s_.table_depth = 0;
    }
    // A contents field never closed would swallow the rest of the story: only the items that
    // began before it reached its result keep the flag.
    std::optional<std::uint64_t> separated_at;
    // Looks for the earliest result start among contents fields still open. With two of them at
    // paragraphs 12 and 30 it is 12: items up to 12 keep their flag, those from 13 on lose it.
    for (const FieldEntry& f : s_.fields) {
      if (f.contents && f.separated && (!separated_at || f.separated_at < *separated_at)) separated_at = f.separated_at;
    }
    if (separated_at) {
      for (StoryItem& item : s_.items) {
        if (item.paragraph > *separated_at) item.in_contents = false;
      }
    }
    // Has to wait until the whole story is read, because Word puts a section's page settings at
    // the section's end, after its pictures.
    layout_pictures(s_.items, s_.sections, s_.ctx.warnings);
    if (s_.tracked) {
      s_.push_warning(WarningKind::TrackedChangesAccepted, 0,
                      "The manuscript contains tracked changes. They were accepted; check the text if some "
                      "changes were meant to be rejected.");
    }
  }

  StoryState s_;
};

}  // namespace

// Each call starts with fresh reading state; pictures, warnings and budget live in the context and
// carry over from the notes to the main story.
Story read_story(std::string_view xml, StoryContext& context) {
  Dispatcher d(context);
  return d.run(xml);
}

}  // namespace marrowleaf::import::docx
