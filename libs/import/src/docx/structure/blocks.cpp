// Block building for the structure builder: the block kind of a paragraph, groups of
// paragraphs that make one list, quotation or verse, stanza breaks and indents, table column
// alignment, captions and scene breaks.
#include "docx/structure/blocks.h"

#include <algorithm>
#include <map>

#include "docx/inline_runs.h"
#include "docx/paragraph_blocks.h"
#include "docx/structure/tests.h"
#include "import/heading.h"
#include "import/markdown.h"
#include "model/table.h"

namespace marrowleaf::import::docx {

namespace {

// Turns a range of paragraph records into model blocks. paragraphs_to_blocks walks the range once:
// block_kind classifies a paragraph, group_end finds how far its list, quotation or verse reaches,
// and verse_block, table_block or paragraph_blocks builds the content. Records and heading marks
// are parallel, so one index must address the same paragraph in both. Breaks between paragraphs
// are held back until the next block exists, and those inferred from blank space are recorded in
// the shared notes. push_section then files the notes under the new section's index, so it has to
// follow the building of that section's blocks.
enum class BlockKind { Table, Bulleted, Numbered, Verse, Quotation, Paragraph };

// The order of the tests decides: table, then list, then style role, and only a paragraph without
// a role is judged by its looks. Verse-like text is tested before indents, so an indented poem
// becomes verse. A quotation by indent needs both sides: left 600 with right 566 stays a plain
// paragraph, as does a centred one.
BlockKind block_kind(const ParagraphInfo& p) {
  const StoryItem& s = p.item;
  if (s.table) return BlockKind::Table;
  if (s.list == ListKind::Bulleted) return BlockKind::Bulleted;
  if (s.list == ListKind::Numbered) return BlockKind::Numbered;
  if (s.role == StyleRole::Verse) return BlockKind::Verse;
  if (s.role == StyleRole::Quotation) return BlockKind::Quotation;
  if (s.role == StyleRole::None) {
    if (is_verse_like(s.runs)) return BlockKind::Verse;
    if (s.left >= 567 && s.right >= 567 && !p.centred) return BlockKind::Quotation;
  }
  return BlockKind::Paragraph;
}

// Returns the index just past the group that starts at p. Paragraph p itself is not tested, so the
// caller always moves forward by at least one. Lists and quotations pass gap_stops as true; verse
// passes false, because there a wide gap becomes a stanza break inside the block. With gap 1, a
// paragraph with blank_before 2 ends a list but not a poem.
std::size_t group_end(const std::vector<ParagraphInfo>& records, const std::vector<HeadingMark>& marks,
                      std::size_t p, std::size_t end, BlockKind kind, bool gap_stops, std::uint64_t gap) {
  for (std::size_t q = p + 1; q < end; ++q) {
    if (marks[q].code != kNoMark || records[q].page_break || is_typed_break(records[q]) ||
        block_kind(records[q]) != kind || (gap_stops && records[q].blank_before > gap))
      return q;
  }
  return end;
}

// Adds in 128 bits and clamps, since overflow of a signed 64-bit sum is undefined: INT64_MAX plus
// 1 gives INT64_MAX.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  __int128 s = static_cast<__int128>(a) + b;
  return static_cast<std::int64_t>(std::clamp<__int128>(s, INT64_MIN, INT64_MAX));
}

// Start and Justify both map to Left, so justified cells count as left when a column's alignment
// is chosen.
model::Align map_alignment(Alignment a) {
  switch (a) {
    case Alignment::Center: return model::Align::Center;
    case Alignment::End: return model::Align::Right;
    default: return model::Align::Left;
  }
}

bool cell_has_content(const StoryTableCell& c) {
  return std::any_of(c.content.begin(), c.content.end(), [](const RunItem& r) { return has_content(r); });
}

// Makes the short label of a scene break note. A table uses its first cell's text and falls back
// to the paragraph text when that is empty. Seven words give the first six and an ellipsis;
// exactly six give no ellipsis.
std::string break_words(const ParagraphInfo& p) {
  std::string text;
  if (p.item.table) text = first_cell_text(*p.item.table).value_or("");
  if (text.empty()) text = p.text;
  std::vector<std::string_view> words = split_words(text);
  std::string out;
  for (std::size_t i = 0; i < words.size() && i < 6; ++i) {
    if (i) out += ' ';
    out.append(words[i]);
  }
  if (words.size() > 6) out += "\u2026";
  return out;
}

}  // namespace

// Builds one verse from the paragraphs in [begin, end), each of which may hold several lines. An
// empty line stands for a stanza break, and indents must gain one entry for each line added.
model::Block verse_block(const std::vector<ParagraphInfo>& records, std::size_t begin, std::size_t end,
                         std::uint64_t gap) {
  model::Block::Verse verse;
  if (begin >= end) return verse;
  std::uint64_t base = UINT64_MAX;
  // Indents are measured from the shallowest paragraph, which also keeps the unsigned subtraction
  // below from wrapping.
  for (std::size_t i = begin; i < end; ++i) base = std::min(base, effective_indent(records[i].item));
  std::int64_t threshold = 120;
  if (end - begin > 1) {
    // Counts the spacing between neighbouring paragraphs and takes the most frequent as the normal
    // line distance. The map is ordered and the comparison strict, so a tie goes to the smallest
    // spacing. Spacings 0, 0 and 240 give a threshold of 120, and only the 240 opens a stanza.
    std::map<std::int64_t, std::size_t> counts;
    for (std::size_t i = begin + 1; i < end; ++i) {
      ++counts[saturating_add(records[i - 1].item.space_after, records[i].item.space_before)];
    }
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
      if (it->second > best->second) best = it;
    }
    threshold = saturating_add(best->first, 120);
  }
  std::vector<std::uint8_t> indents;
  bool previous_multi = false;
  for (std::size_t i = begin; i < end; ++i) {
    const ParagraphInfo& p = records[i];
    std::vector<std::vector<model::Inline>> lines;
    // Blank lines at the start and end of a paragraph are dropped and several in a row shrink to
    // one: blank, a, blank, blank, b, blank becomes a, blank, b.
    for (const auto& raw : split_lines(p.item.runs)) {
      bool content = std::any_of(raw.begin(), raw.end(), [](const RunItem& r) { return has_content(r); });
      std::vector<model::Inline> inl;
      if (content) inl = runs_to_inlines(raw);
      if (!inl.empty()) lines.push_back(std::move(inl));
      else if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (i > begin && !lines.empty()) {
      // A paragraph of two or more lines is treated as a stanza of its own, so it is set off from
      // the paragraph before it and from the one after it.
      bool stanza = p.blank_before > gap || lines.size() >= 2 || previous_multi ||
                    saturating_add(records[i - 1].item.space_after, p.item.space_before) >= threshold;
      if (stanza) {
        verse.lines.emplace_back();
        indents.push_back(0);
      }
    }
    std::uint64_t indent = effective_indent(p.item);
    // Rounds the extra indent to the nearest multiple of 360 and caps it at 6 steps. With base
    // 200, an indent of 700 gives (500 + 180) / 360 = 1 and 740 gives 2.
    std::uint64_t step = std::min<std::uint64_t>(6, (indent - base + 180) / 360);
    for (auto& line : lines) {
      indents.push_back(line.empty() ? 0 : static_cast<std::uint8_t>(step));
      verse.lines.push_back(std::move(line));
    }
    // The lines were moved out one by one, but the vector keeps its length, so the count still
    // holds.
    previous_multi = lines.size() >= 2;
  }
  // When no line is indented, the verse carries no indents at all.
  if (std::any_of(indents.begin(), indents.end(), [](std::uint8_t v) { return v != 0; })) verse.indents = indents;
  return verse;
}

// Works in two passes: cells first vote on the alignment of their column, then the model cells are
// built and compared with the outcome.
model::Block table_block(const StoryTable& table) {
  std::uint64_t C = table.columns == 0 ? 1 : table.columns;
  // Header rows do not vote unless there is nothing else: with three rows and one header, rows 1
  // and 2 vote; with three headers, all of them do.
  std::size_t first = table.header_rows < table.rows.size() ? static_cast<std::size_t>(table.header_rows) : 0;
  struct Counts {
    std::size_t left = 0, center = 0, right = 0;
  };
  std::vector<Counts> counts(static_cast<std::size_t>(C));
  for (std::size_t r = first; r < table.rows.size(); ++r) {
    for (const StoryTableCell& cell : table.rows[r]) {
      // A spanning cell belongs to no single column and an empty one shows no alignment, so
      // neither votes. The column test also keeps the index inside counts.
      if (cell.column >= C || cell.colspan != 1 || !cell_has_content(cell)) continue;
      Counts& n = counts[static_cast<std::size_t>(cell.column)];
      model::Align a = map_alignment(cell.alignment);
      if (a == model::Align::Right) ++n.right;
      else if (a == model::Align::Center) ++n.center;
      else ++n.left;
    }
  }
  std::vector<model::TableColumn> columns;
  for (const Counts& n : counts) {
    model::TableColumn col;
    // An alignment must beat both others outright; two right against two centred leaves the
    // column's default.
    if (n.right > n.left && n.right > n.center) col.align = model::Align::Right;
    else if (n.center > n.left && n.center > n.right) col.align = model::Align::Center;
    columns.push_back(col);
  }
  std::vector<std::vector<model::TableCell>> rows;
  for (const auto& row : table.rows) {
    std::vector<model::TableCell> out;
    for (const StoryTableCell& cell : row) {
      model::TableCell t;
      std::vector<RunItem> runs = cell.content;
      normalize_runs(runs);
      t.content = runs_to_inlines(runs);
      t.colspan = cell.colspan;
      // A span too large for 32 bits falls back to 1 rather than being cut to an arbitrary number.
      t.rowspan = cell.rowspan <= UINT32_MAX ? static_cast<std::uint32_t>(cell.rowspan) : 1;
      model::Align mapped = map_alignment(cell.alignment);
      // Only a spanning cell with content gets its own alignment, and only if it differs from its
      // first column's. A single-column cell follows its column even when it was outvoted.
      if (cell_has_content(cell) && cell.colspan >= 2 && cell.column < C &&
          mapped != columns[cell.column].align)
        t.align = mapped;
      out.push_back(std::move(t));
    }
    rows.push_back(std::move(out));
  }
  std::uint32_t header = table.header_rows <= UINT32_MAX ? static_cast<std::uint32_t>(table.header_rows) : 0;
  return model::new_table(std::move(columns), header, std::move(rows));
}

std::vector<model::Block> paragraphs_to_blocks(const std::vector<ParagraphInfo>& records,
                                               const std::vector<HeadingMark>& marks, std::size_t begin,
                                               std::size_t end, std::uint64_t gap, bool body, StructureNotes& notes) {
  enum class Pending { None, Typed, Blank };
  std::vector<model::Block> out;
  // A typed break overrides a pending blank one, while a blank gap counts only when nothing is
  // pending. A gap next to a typed break therefore yields one scene break and no note.
  Pending pending = Pending::None;
  std::size_t remembered = begin;
  std::size_t i = begin;
  while (i < end) {
    const ParagraphInfo& p = records[i];
    // The first paragraph of the range is not counted. Groups and captions both stop at a page
    // break, so every later one passes through here.
    if (body && i != begin && p.page_break) {
      if (notes.page_breaks.count == 0) notes.page_breaks.first = p.item.paragraph;
      ++notes.page_breaks.count;
    }
    bool gap_hit = false;
    if (p.blank_before > gap && pending == Pending::None) {
      remembered = i;
      gap_hit = true;
    }
    // The break paragraph yields no block of its own, and several in a row merge into one scene
    // break.
    if (is_typed_break(p)) {
      pending = Pending::Typed;
      ++i;
      continue;
    }
    if (gap_hit) pending = Pending::Blank;
    std::vector<model::Block> blocks;
    std::size_t next = i + 1;
    // Only this code makes a heading block; a paragraph with another mark is still built by its
    // kind.
    if (marks[i].code == kSubHeading) {
      model::Block::Heading h;
      h.level = marks[i].level;
      h.content = flat_inlines(p.item.runs);
      blocks.emplace_back(std::move(h));
    } else {
      BlockKind kind = block_kind(p);
      switch (kind) {
        case BlockKind::Quotation: {
          next = group_end(records, marks, i, end, kind, true, gap);
          model::Block::BlockQuote quote;
          for (std::size_t k = i; k < next; ++k) {
            // Reached for paragraphs whose style makes them quotations, since that role is tested
            // before the look of verse. Each such paragraph becomes a separate verse inside the
            // quote.
            if (is_verse_like(records[k].item.runs)) {
              quote.blocks.push_back(verse_block(records, k, k + 1, gap));
            } else {
              auto pb = paragraph_blocks(records[k].item.runs, records[k].item.paragraph, &notes.joined);
              quote.blocks.insert(quote.blocks.end(), std::make_move_iterator(pb.begin()),
                                  std::make_move_iterator(pb.end()));
            }
          }
          blocks.emplace_back(std::move(quote));
          break;
        }
        case BlockKind::Verse:
          next = group_end(records, marks, i, end, kind, false, gap);
          blocks.push_back(verse_block(records, i, next, gap));
          break;
        case BlockKind::Bulleted:
        case BlockKind::Numbered: {
          next = group_end(records, marks, i, end, kind, true, gap);
          model::Block::List list;
          list.ordered = kind == BlockKind::Numbered;
          for (std::size_t k = i; k < next; ++k) {
            list.items.push_back(paragraph_blocks(records[k].item.runs, records[k].item.paragraph, &notes.joined));
          }
          blocks.emplace_back(std::move(list));
          break;
        }
        case BlockKind::Table: blocks.push_back(table_block(*p.item.table)); break;
        case BlockKind::Paragraph: {
          blocks = paragraph_blocks(p.item.runs, p.item.paragraph, &notes.joined);
          // Only centred and end-aligned body paragraphs without a role record their alignment;
          // justified text is left unmarked.
          if (body && p.item.role == StyleRole::None &&
              (p.item.alignment == Alignment::Center || p.item.alignment == Alignment::End)) {
            const char* align = p.item.alignment == Alignment::Center ? "center" : "right";
            for (model::Block& b : blocks) {
              if (auto* para = b.get_if<model::Block::Paragraph>()) para->extra["align"] = model::json::Value(align);
            }
          }
          // A caption directly after an image moves into the image and its paragraph is skipped. A
          // page break before the caption prevents this, so that the break is still counted.
          if (!blocks.empty() && blocks.back().is<model::Block::Image>() && i + 1 < end &&
              records[i + 1].item.role == StyleRole::Caption && !records[i + 1].page_break) {
            blocks.back().get_if<model::Block::Image>()->caption = flat_inlines(records[i + 1].item.runs);
            next = i + 2;
          }
          break;
        }
      }
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      if (b == 0) {
        // A scene break goes in only between two blocks, never first or last in the result. If a
        // paragraph yields no blocks, the pending break waits for the next one that does.
        if (pending != Pending::None && !out.empty()) {
          out.emplace_back(model::Block::SceneBreak{});
          if (pending == Pending::Blank) {
            // The position is that of the scene break just added, so the note has to be made
            // before the next block is appended.
            notes.pending.push_back({break_words(records[remembered]), records[remembered].item.paragraph,
                                     static_cast<std::uint64_t>(out.size() - 1)});
          }
        }
        pending = Pending::None;
      }
      out.push_back(std::move(blocks[b]));
    }
    i = next;
  }
  return out;
}

// Joins the paragraphs with line breaks into one text. The range is used whole, and the
// attribution is taken as given, not searched for in it.
model::Epigraph build_epigraph(const std::vector<ParagraphInfo>& records, std::size_t begin, std::size_t end,
                               std::optional<std::string> attribution) {
  model::Epigraph e;
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin) e.text.emplace_back(model::Inline::LineBreak{});
    std::vector<RunItem> runs = records[i].item.runs;
    // Emphasis is cleared on a copy, so the records keep theirs, and before normalising, so the
    // normalised runs no longer carry it.
    if (records[i].emphasis) {
      for (RunItem& r : runs) r.emphasis = false;
    }
    normalize_runs(runs);
    auto inl = runs_to_inlines(runs);
    e.text.insert(e.text.end(), std::make_move_iterator(inl.begin()), std::make_move_iterator(inl.end()));
  }
  e.attribution = std::move(attribution);
  return e;
}

// Sections and starts grow together, so one index serves both. The notes are filed after the
// append because they need that index, which is also returned.
std::uint64_t push_section(std::vector<model::Section>& sections, std::vector<std::uint64_t>& starts,
                           StructureNotes& notes, std::uint64_t location, model::SectionKind kind,
                           std::vector<model::Block> blocks) {
  model::Section s;
  s.kind = kind;
  s.numbering = model::Numbering::none();
  s.blocks = std::move(blocks);
  sections.push_back(std::move(s));
  starts.push_back(location);
  std::uint64_t index = sections.size() - 1;
  file_scene_break_notes(notes, index, 0);
  return index;
}

}  // namespace marrowleaf::import::docx
