// Block XHTML. Line feeds follow the block elements only; the writer adds none of its own.
#include "blocks.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/unicode.h"
#include "inline.h"
#include "model/table.h"
#include "ornaments.h"

namespace marrowleaf::epub {

namespace unicode = base::unicode;
using model::Block;

// Turns the blocks of a section into XHTML through one XhtmlWriter. write_block picks the routine
// for a block, and quotations and lists call it again for nested blocks with top_level false,
// which takes away heading ids and picture placement. Two writer flags carry state between blocks:
// flush_next gives the next unaligned paragraph the flush class, and pending_clear ends a floated
// picture before a later block that is neither paragraph nor page break. Blocks must therefore be
// written in reading order. Picture routines also record the widths they use in w.styles, so that
// matching width rules can be written.
std::optional<std::string_view> paragraph_align_class(bool keep_alignment, const Block::Paragraph& p) {
  if (!keep_alignment) return std::nullopt;
  const auto it = p.extra.find("align");
  if (it == p.extra.end() || !it->second.is_string()) return std::nullopt;
  if (it->second.as_string() == "center") return "align-center";
  if (it->second.as_string() == "right") return "align-right";
  return std::nullopt;
}

// Neither reads nor changes flush_next and pending_clear, so a paragraph written here has no
// effect on the class of the next one.
void write_plain_paragraph(XhtmlWriter& w, const std::vector<model::Inline>& runs) {
  w.open("p");
  write_inlines(w, runs);
  w.end_line();
}

namespace {

void write_paragraph(XhtmlWriter& w, const Block::Paragraph& p) {
  const auto align = paragraph_align_class(w.context.options->keep_alignment, p);
  const bool flush = w.flush_next;
  // The old flag is read before this line overwrites it: the old value concerns this paragraph,
  // the new one its follower. A centred paragraph makes its follower flush, a right-aligned one
  // does not.
  w.flush_next = align && *align == "align-center";
  // Alignment wins over flush, as only one class is written. The flush request is used up even
  // then.
  if (align) w.open("p", {{"class", *align}});
  else if (flush) w.open("p", {{"class", "flush"}});
  else w.open("p");
  write_inlines(w, p.content);
  w.end_line();
}

void write_heading(XhtmlWriter& w, const Block::Heading& h, bool top_level) {
  static constexpr const char* kNames[] = {"h2", "h2", "h3", "h4", "h5", "h6"};
  // Levels 0 and 1 both give h2, level 2 gives h3, and 5 or more gives h6.
  const char* name = kNames[std::min<std::uint8_t>(h.level, 5)];
  const unsigned level = std::max<unsigned>(h.level, 1);
  // Level 0 counts as 1 here. The counter is raised only inside this branch, so a nested or too
  // deep heading uses up no number.
  if (top_level && level <= w.context.toc_depth) {
    const std::string id = fmt::format("toc-{}", ++w.heading_ids);
    w.open(name, {{"id", id}});
  } else {
    w.open(name);
  }
  write_inlines(w, h.content);
  w.end_line();
}

void write_verse(XhtmlWriter& w, const Block::Verse& v) {
  w.open("div", {{"class", "verse"}});
  w.line();
  bool in_stanza = false;
  for (std::size_t i = 0; i < v.lines.size(); ++i) {
    const auto& line = v.lines[i];
    // A blank line closes the open stanza. Leading or repeated blank lines find none open and so
    // leave no empty paragraph.
    if (line.empty()) {
      if (in_stanza) {
        w.end_line();
        in_stanza = false;
      }
      continue;
    }
    if (!in_stanza) {
      w.open("p");
      in_stanza = true;
    } else {
      // The break is written ahead of each further line, so that none trails the last line of a
      // stanza.
      w.empty("br", {{"class", "between-lines"}});
      w.line();
    }
    // Indents are matched by line index, blank lines included. The list may be shorter than the
    // lines; a missing entry means no indent. Indents above 6 share the class i6.
    const std::uint8_t indent = i < v.indents.size() ? v.indents[i] : 0;
    const std::string css = indent > 0 ? fmt::format("line i{}", std::min<std::uint8_t>(indent, 6)) : "line";
    w.open("span", {{"class", css}});
    write_inlines(w, line);
    w.end_element();
  }
  // Closes the last stanza when no blank line follows it.
  if (in_stanza) {
    w.end_line();
  }
  w.end_line();
}

void write_list(XhtmlWriter& w, const Block::List& list) {
  w.open(list.ordered ? "ol" : "ul");
  w.line();
  for (const auto& item : list.items) {
    w.open("li");
    // An item holding a single paragraph is written without an inner p element, so the alignment
    // and flush handling of write_paragraph do not apply to it.
    if (item.size() == 1 && item[0].is<Block::Paragraph>()) {
      write_inlines(w, item[0].get_if<Block::Paragraph>()->content);
    } else {
      for (const Block& b : item) write_block(w, b, false);
    }
    w.end_line();
  }
  w.end_line();
}

// A caption that is present but has no runs counts as no caption.
bool has_caption(const std::optional<std::vector<model::Inline>>& caption) {
  return caption && !caption->empty();
}

// Text of white space alone does not count, but a footnote keeps the fragment, as skipping it
// would lose the note's reference.
bool fragment_counts(const std::vector<model::Inline>& fragment) {
  if (!unicode::trim_white_space(model::plain_text(fragment)).empty()) return true;
  return std::any_of(fragment.begin(), fragment.end(), [](const model::Inline& r) { return model::contains_footnote(r); });
}

// Walks the grid row by row, with next as a cursor into grid.cells. The cells must be ordered by
// row: one from an earlier row would stop the cursor, and the cells after it would not be written.
void write_table(XhtmlWriter& w, const model::Table& table) {
  const model::TableGrid grid = model::table_grid(table);
  // A table without rows still keeps its caption, as a paragraph.
  if (grid.row_count == 0) {
    if (has_caption(table.caption)) {
      w.open("p", {{"class", "table-caption"}});
      write_inlines(w, *table.caption);
      w.end_line();
    }
    return;
  }
  w.open("table", {{"class", "table"}});
  w.line();
  if (has_caption(table.caption)) {
    w.open("caption");
    write_inlines(w, *table.caption);
    w.end_line();
  }
  static constexpr const char* kAligns[] = {"left", "center", "right"};
  std::size_t next = 0;
  for (std::uint64_t row = 0; row < grid.row_count; ++row) {
    const bool header = row < grid.header_rows;
    if (row == 0 && grid.header_rows > 0) {
      w.open("thead");
      w.line();
    }
    // Without header rows this opens tbody at row 0. If the header takes up all rows, it is not
    // reached and the table has a thead only.
    if (row == grid.header_rows) {
      w.open("tbody");
      w.line();
    }
    w.open("tr");
    while (next < grid.cells.size() && grid.cells[next].row == row) {
      const model::GridCell& cell = grid.cells[next++];
      // A blank header cell becomes a plain td without scope, since it names no column.
      const bool th = header && !model::cell_is_blank(cell);
      Attrs attrs;
      const std::string colspan = std::to_string(cell.colspan);
      const std::string rowspan = std::to_string(cell.rowspan);
      if (cell.colspan > 1) attrs.emplace_back("colspan", colspan);
      if (cell.rowspan > 1) attrs.emplace_back("rowspan", rowspan);
      if (th) attrs.emplace_back("scope", "col");
      // Indexed by the enum value, so kAligns must keep the order of the alignment enum.
      attrs.emplace_back("class", kAligns[static_cast<int>(cell.align)]);
      w.open(th ? "th" : "td", attrs);
      // Quote state starts afresh in each cell but runs on through the fragments of that cell.
      model::QuoteState state{};
      bool first = true;
      for (const auto* fragment : cell.fragments) {
        if (!fragment_counts(*fragment)) continue;
        if (!first) {
          w.empty("br");
          // The line break separates the fragments like a space, so a quotation mark at the start
          // of the next one is judged as following a space.
          state.previous = U' ';
        }
        first = false;
        write_inlines(w, *fragment, state);
      }
      w.end_element();
    }
    w.end_line();
    // Closes thead after the last header row and tbody after the last row. In a table of header
    // rows only, both conditions hold at once, but one element is open, so there must be one call.
    if ((header && row + 1 == grid.header_rows) || row + 1 == grid.row_count) {
      w.end_line();
    }
  }
  w.end_line();
}

void write_image(XhtmlWriter& w, const Block::Image& image, bool top_level) {
  const bool kindle = w.context.options->kindle;
  // Nested pictures are written inline whatever placement they ask for, so no float or page
  // picture arises inside a list or quotation.
  model::Placement placement = top_level ? image.placement : model::Placement::Inline;
  bool given = image.width.has_value();
  unsigned width = 40;
  if (given) {
    // The limits depend on the placement: a given width of 80 becomes 50 beside the text and stays
    // 80 inline.
    width = placement == model::Placement::Beside ? std::clamp<unsigned>(*image.width, 25, 50)
                                                  : std::clamp<unsigned>(*image.width, 10, 100);
  }
  // Kindle gets no floats. The width is at most 50 at this point, or the default 40, so it comes
  // out as 60. Without setting given, the inline case would write no width class.
  if (kindle && placement == model::Placement::Beside) {
    placement = model::Placement::Inline;
    if (width < 61) width = 60;
    given = true;
  }
  const EpubPicture* picture = w.pictures.register_picture(image.asset);
  const bool caption = has_caption(image.caption);
  // A picture that cannot be registered still leaves a figure if there is a caption to show. This
  // return comes before w.styles is touched, so a skipped image adds no rules.
  if (picture == nullptr && !caption) return;
  const auto n = static_cast<std::uint8_t>(width);
  std::string figure_class;
  std::string img_class;
  switch (placement) {
    case model::Placement::Inline:
      figure_class = "image";
      if (given) {
        w.styles.inline_widths.insert(n);
        img_class = fmt::format("w-{}", n);
      }
      break;
    case model::Placement::Page:
      figure_class = "image page";
      w.styles.page_picture = true;
      if (given) {
        w.styles.inline_widths.insert(n);
        img_class = fmt::format("w-{}", n);
      }
      break;
    // A bleed picture ignores a given width and, further down, gets no corner style.
    case model::Placement::Bleed:
      figure_class = "image page bleed";
      w.styles.page_picture = true;
      break;
    case model::Placement::Beside: {
      const bool left = image.side == model::Side::Inside || image.side == model::Side::Left;
      // The width class sits on the figure, not the img, because the figure is what floats. Hence
      // the separate set beside_widths.
      figure_class = fmt::format("image beside {} w-{}", left ? "left" : "right", n);
      w.styles.beside_widths.insert(n);
      w.pending_clear = true;
      break;
    }
  }
  w.open("figure", {{"class", figure_class}});
  if (picture != nullptr) {
    const std::string src = "../" + picture->href;
    const std::string alt = w.context.typographic(unicode::trim_white_space(image.alt));
    const std::string style = placement == model::Placement::Bleed
                                  ? std::string()
                                  : corner_style(w.context.options->figure_corners,
                                                 w.context.options->figure_radius, picture->bytes);
    Attrs attrs{{"src", src}, {"alt", alt}};
    if (!img_class.empty()) attrs.emplace_back("class", img_class);
    if (!style.empty()) attrs.emplace_back("style", style);
    w.empty("img", attrs);
  }
  if (caption) {
    w.open("figcaption");
    write_inlines(w, *image.caption);
    w.end_element();
  }
  w.end_line();
}

}  // namespace

void write_block(XhtmlWriter& w, const Block& block, bool top_level) {
  const bool paragraph = block.is<Block::Paragraph>();
  const bool page_break = block.is<Block::PageBreak>();
  // Text may run on beside the float, and a page break produces no output of its own below, so
  // both leave the flag standing for a later block.
  if (!paragraph && !page_break && w.pending_clear) {
    w.pending_clear = false;
    w.raw("<div class=\"clear\"></div>\n");
  }
  // Set before the block is written, so that blocks nested in a quotation start from this value. A
  // paragraph is left out because write_paragraph still has to read the old flag.
  if (!paragraph) w.flush_next = block.is<Block::Heading>() || block.is<Block::SceneBreak>();
  if (const auto* p = block.get_if<Block::Paragraph>()) {
    write_paragraph(w, *p);
  } else if (const auto* h = block.get_if<Block::Heading>()) {
    write_heading(w, *h, top_level);
  } else if (block.is<Block::SceneBreak>()) {
    write_scene_break(w);
  } else if (const auto* q = block.get_if<Block::BlockQuote>()) {
    w.open("blockquote");
    w.line();
    for (const Block& b : q->blocks) write_block(w, b, false);
    w.end_line();
  } else if (const auto* v = block.get_if<Block::Verse>()) {
    write_verse(w, *v);
  } else if (const auto* image = block.get_if<Block::Image>()) {
    write_image(w, *image, top_level);
  } else if (const auto* list = block.get_if<Block::List>()) {
    write_list(w, *list);
  } else if (const auto* table = block.get_if<model::Table>()) {
    write_table(w, *table);
  }
}

namespace {

// Closing forms are listed too, since their role varies by language: U+00BB opens a quotation in
// German, and U+2019 can begin a shortened word.
bool opening_mark(char32_t c) {
  static constexpr char32_t kMarks[] = {U'"',      U'\'',     U'(',      U'[',      U'{',      U'\u00A1',
                                        U'\u00BF', U'\u00AB', U'\u00BB', U'\u2039', U'\u203A', U'\u201A',
                                        U'\u201E', U'\u201C', U'\u201D', U'\u2018', U'\u2019', U'\u2026'};
  return std::find(std::begin(kMarks), std::end(kMarks), c) != std::end(kMarks);
}

// Only white space (before any mark) and opening marks may stand before the initial letter.
bool clean_lead(std::string_view before) {
  bool mark_seen = false;
  for (const unicode::Utf8Char c : unicode::Utf8Chars(before)) {
    if (unicode::is_white_space(c.code_point)) {
      // White space after a mark would part the mark from its letter, so such a lead is refused.
      if (mark_seen) return false;
    } else if (opening_mark(c.code_point)) {
      mark_seen = true;
    } else {
      return false;
    }
  }
  return true;
}

// Writes the runs untouched as an ordinary paragraph. "lead" turns into the flush class, while
// "opening" gets no class.
void opening_fallback(XhtmlWriter& w, const std::vector<model::Inline>& runs, const char* css_class) {
  if (std::string_view(css_class) == "lead") w.open("p", {{"class", "flush"}});
  else w.open("p");
  write_inlines(w, runs);
  w.end_line();
}

}  // namespace

void write_opening_paragraph(XhtmlWriter& w, const std::vector<model::Inline>& runs,
                             const char* css_class) {
  const auto* first = runs.empty() ? nullptr : runs[0].get_if<model::Inline::Text>();
  // The lead-in is cut from plain text, so a paragraph that is empty or starts with another kind
  // of run takes the fallback.
  if (first == nullptr) return opening_fallback(w, runs, css_class);
  model::QuoteState state{};
  // The typographic form is made first, because the offsets below must fit the string that is
  // written. The state is kept for the remaining runs.
  const std::string text =
      model::typographic_text(first->text, state, w.context.primary_language, w.context.quotes);
  const auto span = model::lead_in_span(text);
  if (!span) return opening_fallback(w, runs, css_class);
  // The initial's end covers the letter; what stands before the letter is its start.
  std::size_t letter = 0;
  // Finds the byte offset of the first letter or digit. If U+201C stands directly before it, the
  // offset is 3, since that mark takes three bytes in UTF-8.
  for (const unicode::Utf8Char c : unicode::Utf8Chars(text)) {
    if (unicode::is_letter_or_number(c.code_point)) {
      letter = c.offset;
      break;
    }
  }
  if (!clean_lead(std::string_view(text).substr(0, letter))) return opening_fallback(w, runs, css_class);
  w.open("p", {{"class", css_class}});
  const std::string_view lead = std::string_view(text).substr(0, span->lead_in_end);
  if (w.lead_in) {
    w.open("span", {{"class", "lead-in"}});
    w.escape_text(lead);
    w.end_element();
  } else {
    w.escape_text(lead);
  }
  w.escape_text(std::string_view(text).substr(span->lead_in_end));
  // The first run is already written, so the rest starts at index 1. Passing the state on lets a
  // quotation opened in the first run be closed in a later one.
  write_inlines(w, std::span<const model::Inline>(runs).subspan(1), state);
  w.end_line();
}

void write_opener_image(XhtmlWriter& w, std::size_t section, bool below) {
  const auto& openers = w.context.options->opener_images;
  // The list may be shorter than the sections, and an entry may have no asset; neither writes
  // anything.
  if (section >= openers.size() || !openers[section].asset) return;
  const EpubPicture* picture = w.pictures.register_picture(*openers[section].asset);
  if (picture == nullptr) return;
  const auto n = static_cast<std::uint8_t>(std::clamp<unsigned>(openers[section].width, 10, 60));
  // Recorded only once the picture is known to exist, so that no width rule is asked for in vain.
  w.styles.inline_widths.insert(n);
  const std::string src = "../" + picture->href;
  const std::string css = fmt::format("w-{}", n);
  w.open("div", {{"class", below ? "opener-image below" : "opener-image"}});
  w.empty("img", {{"src", src}, {"alt", ""}, {"class", css}});
  w.end_line();
}

}  // namespace marrowleaf::epub
