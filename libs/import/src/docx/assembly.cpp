// Paragraph assembly of the story reader: opening, resolving and finishing paragraphs, text
// with its resolved formatting, run items, page breaks, rows flattened into one paragraph,
// section geometry, fields and the reader's paragraph warnings.
#include "docx/story_state.h"

#include <algorithm>
#include <limits>

#include "docx/inline_runs.h"
#include "unicode_text.h"

namespace marrowleaf::import::docx {

namespace {

// Builds the flat list of story items from a story's paragraphs, runs, fields, links and sections.
// start_paragraph first finishes the previous item, then opens a new one; the first kept text or
// run item resolves its style through apply_paragraph_properties, and finish_paragraph moves it to
// items. Direct properties therefore have to be set before the first text arrives. The field and
// link stacks decide whether text is kept and which link it carries. A page break can cut an open
// item in two, and a table row inside a note is merged into a single item.
constexpr std::int64_t kMeasureLimit = 31680;

// Limits a measure in both directions, so negative indents survive: -720 stays as it is, 40000
// becomes 31680 and -40000 becomes -31680.
std::int64_t clamp_measure(std::int64_t v) { return std::clamp<std::int64_t>(v, -kMeasureLimit, kMeasureLimit); }

template <typename T>
std::optional<T> first_of(const std::optional<T>& a, const std::optional<T>& b) {
  return a ? a : b;
}

bool toggle(const std::optional<bool>& v) { return v.value_or(false); }

// The run's own value when set, else the character style's exclusive-or the paragraph style's.
bool combine(const std::optional<bool>& d, const std::optional<bool>& c, const std::optional<bool>& p) {
  if (d) return *d;
  // Two styles that both switch a property on cancel out: an italic character style inside an
  // italic paragraph style gives upright text.
  return toggle(c) != toggle(p);
}

// Brings a 128-bit result back to 64 bits by stopping at the nearest limit instead of wrapping
// round.
std::int64_t saturate(__int128 v) {
  constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
  constexpr __int128 kMin = std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::clamp(v, kMin, kMax));
}

// An item that carries a table counts as content even when it has no runs.
bool runs_have_content(const StoryItem& item) {
  if (item.table) return true;
  for (const RunItem& r : item.runs) {
    if (has_content(r)) return true;
  }
  return false;
}

}  // namespace

StoryState::StoryState(StoryContext& context)
    : ctx(context), default_style(resolve_style(context.styles, std::nullopt)) {}

// Finishing the previous paragraph comes before the counter moves on, since a new item takes its
// number, section, table and contents state from the counters as they stand here.
void StoryState::start_paragraph() {
  finish_paragraph();
  ++counter;
  // A field still without its separator when the next paragraph starts is dropped. append_text and
  // add_run_item discard their input while unseparated_fields is above zero, so keeping such a
  // field would swallow the text that follows.
  if (unseparated_fields > 0) {
    std::vector<FieldEntry> kept;
    for (FieldEntry& f : fields) {
      if (f.separated) kept.push_back(std::move(f));
    }
    fields = std::move(kept);
    unseparated_fields = 0;
    contents_fields = 0;
    // The counts and link_fields describe positions in fields, so they are rebuilt once entries
    // have been removed. With links on fields 0 and 2 out of four, link_fields becomes 0, 0, 2, 2:
    // each entry names the nearest field with a link, itself included.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].contents) ++contents_fields;
    }
    link_fields.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      link_fields.push_back(fields[i].link ? i : (i > 0 ? link_fields[i - 1] : kNoField));
    }
  }
  StoryItem item;
  item.note_kind = note_kind;
  item.note_id = note_id;
  item.paragraph = counter;
  // A section's properties come after its paragraphs, so the number of sections finished so far is
  // the index this paragraph's section will get.
  item.section = sections.size();
  item.in_table = table_depth > 0;
  item.in_contents = contents_fields > 0;
  open = std::move(item);
  direct = ParagraphProperties{};
  style_id.reset();
  resolved = false;
}

// Runs once per paragraph, at its first kept text or run item or else at its end; the resolved
// flag makes later calls do nothing. A direct value beats the style's, and a measure set by
// neither is 0.
void StoryState::apply_paragraph_properties() {
  if (!open || resolved) return;
  resolved = true;
  style = style_id ? resolve_style(ctx.styles, style_id) : default_style;
  StoryItem& p = *open;
  const ParagraphProperties& s = style.paragraph;
  p.left = clamp_measure(first_of(direct.left, s.left).value_or(0));
  p.right = clamp_measure(first_of(direct.right, s.right).value_or(0));
  p.first_line = clamp_measure(first_of(direct.first_line, s.first_line).value_or(0));
  p.space_before = clamp_measure(first_of(direct.space_before, s.space_before).value_or(0));
  p.space_after = clamp_measure(first_of(direct.space_after, s.space_after).value_or(0));
  p.style_left = clamp_measure(s.left.value_or(0));
  p.style_first_line = clamp_measure(s.first_line.value_or(0));
  auto outline = first_of(direct.outline_level, s.outline_level);
  // An outline level of 0 to 8 makes a heading of a paragraph whose style has no role of its own;
  // 9 or more does not. A role given by the style is kept whatever the outline level says.
  if (style.role == StyleRole::None && outline && *outline < 9) {
    p.role = StyleRole::Heading;
    p.level = *outline;
  } else {
    p.role = style.role;
    p.level = style.level;
  }
  p.hint = style.hint;
  p.alignment = first_of(direct.alignment, s.alignment).value_or(Alignment::Start);
  // Only ever set, not cleared: split_at_page_break may have marked this paragraph before its
  // properties were resolved.
  if (first_of(direct.page_break_before, s.page_break_before).value_or(false)) p.page_break_before = true;
  // Word turns "---" and Enter into an empty paragraph with a border under it: a line across,
  // as its horizontal line is. Only a border set on the paragraph itself counts, not one its
  // style draws under every paragraph of the style.
  if (direct.bottom_border.value_or(false)) p.rule = true;
  p.style_id = style_id;
  p.list = ListKind::None;
  auto numbering = first_of(direct.numbering_id, s.numbering_id);
  // Headings and other roles keep their numbering out of the list kind. An unknown numbering
  // instance gives no list, while a known instance without a format for the level counts as
  // bulleted.
  if (numbering && (p.role == StyleRole::None || p.role == StyleRole::Quotation)) {
    auto instance = ctx.numbering.instances.find(*numbering);
    if (instance != ctx.numbering.instances.end()) {
      std::uint8_t level = first_of(direct.numbering_level, s.numbering_level).value_or(0);
      auto format = ctx.numbering.level_formats.find({instance->second, level});
      if (format == ctx.numbering.level_formats.end() || format->second == "bullet") p.list = ListKind::Bulleted;
      else if (format->second == "none") p.list = ListKind::None;
      else p.list = ListKind::Numbered;
    }
  }
}

// Resolves the properties here too, so that a paragraph without text still gets its role, measures
// and page break. Calling it with no open paragraph only clears the run, property and section
// flags.
void StoryState::finish_paragraph() {
  apply_paragraph_properties();
  in_ppr = false;
  in_section = false;
  run_open = false;
  if (open) {
    // Checked again at the end because a contents field can have started after the paragraph was
    // opened.
    if (contents_fields > 0) open->in_contents = true;
    charge(sizeof(StoryItem));
    items.push_back(std::move(*open));
    open.reset();
  }
}

// The order of the tests is the order of precedence: skipped content first, then an open drawing,
// then a field instruction, then ordinary text. Inside a drawing only the captured alignment or
// offset is used and other text is dropped.
void StoryState::handle_text(std::string_view t) {
  if (skip > 0) return;
  if (drawing) {
    if (drawing->capture == CaptureState::Align) {
      drawing->align = std::string(text::trim_white_space(t));
    } else if (drawing->capture == CaptureState::Offset) {
      drawing->offset = strict_integer(text::trim_white_space(t));
    }
    return;
  }
  if (in_instr) {
    // An instruction may arrive in several pieces, so it is collected here and read only when
    // separate_top_field is called.
    if (!fields.empty()) fields.back().instruction.append(t);
    return;
  }
  if (in_text) append_text(t);
}

// Overlays the style chain from its back to its front, leaving paragraph styles out, and keeps the
// result per style id so that later runs with the same style need no new walk.
const RunProperties& StoryState::character_style(const std::string& id) {
  auto it = char_cache.find(id);
  if (it != char_cache.end()) return it->second;
  RunProperties resolved_props;
  auto chain = style_chain(ctx.styles, id);
  for (auto s = chain.rbegin(); s != chain.rend(); ++s) {
    if ((*s)->kind != StyleKind::Paragraph) overlay(resolved_props, (*s)->run);
  }
  return char_cache.emplace(id, resolved_props).first->second;
}

// A link from a field wins over one from a link element, and within each stack the innermost
// target counts.
std::optional<std::string> StoryState::current_link() const {
  if (!link_fields.empty() && link_fields.back() != kNoField) return fields[link_fields.back()].link;
  if (!link_entries.empty() && link_entries.back() != kNoField) return links[link_entries.back()];
  return std::nullopt;
}

void StoryState::append_text(std::string_view t) {
  // Text is dropped outside a paragraph, while a field is still giving its instruction, and in a
  // run with a custom note mark.
  if (!open || unseparated_fields > 0 || (run_open && custom_mark)) return;
  apply_paragraph_properties();
  static const RunProperties kUnset{};
  const RunProperties& d = run_open ? run_props : kUnset;
  const RunProperties& c = run_open && char_style ? character_style(*char_style) : kUnset;
  const RunProperties& p = style.run;
  if (combine(d.hidden, c.hidden, p.hidden)) return;
  bool italic = combine(d.italic, c.italic, p.italic);
  bool bold = combine(d.bold, c.bold, p.bold);
  bool small_caps = combine(d.small_caps, c.small_caps, p.small_caps);
  bool all_caps = combine(d.all_caps, c.all_caps, p.all_caps);
  bool underline = toggle(d.underline);
  bool dark = toggle(first_of(first_of(d.dark_colour, c.dark_colour), p.dark_colour));
  bool highlight = toggle(first_of(first_of(d.black_highlight, c.black_highlight), p.black_highlight));
  bool shading = toggle(first_of(first_of(d.dark_shading, c.dark_shading), p.dark_shading));
  auto vertical = first_of(first_of(d.vertical, c.vertical), p.vertical);
  auto size = first_of(first_of(d.size, c.size), p.size);
  bool styled = open->role != StyleRole::None;
  // In a paragraph with a role, formatting is measured against the paragraph style. In a heading
  // whose style is bold, plain text gives strong false and text with bold switched off gives
  // strong true. Without a role the baseline is false, so bold from the style itself counts as
  // strong.
  auto baseline = [&](const std::optional<bool>& v) { return styled && v ? *v : false; };
  RunItem r;
  r.link = current_link();
  // Underline becomes emphasis except on linked text. It is read from the run alone, not from the
  // styles.
  r.emphasis = italic != baseline(p.italic) || (underline && !r.link);
  r.strong = bold != baseline(p.bold);
  r.small_caps = small_caps != baseline(p.small_caps);
  r.superscript = vertical == VerticalAlign::Superscript;
  r.subscript = vertical == VerticalAlign::Subscript;
  // Both halves are needed: dark text on a black highlight or dark shading counts as redacted,
  // dark text alone does not.
  r.redacted = dark && (highlight || shading);
  r.all_caps = all_caps;
  r.size_known = size.has_value();
  r.size = size.value_or(0);
  std::vector<RunItem>& runs = open->runs;
  if (!runs.empty()) {
    // Text whose formatting and link equal those of the last run is joined to it, so a sentence
    // split over several runs becomes one. Sizes are compared only when known, and only the added
    // bytes are charged.
    RunItem& last = runs.back();
    if (std::string* lt = last.text()) {
      if (last.emphasis == r.emphasis && last.strong == r.strong && last.small_caps == r.small_caps &&
          last.superscript == r.superscript && last.subscript == r.subscript && last.redacted == r.redacted &&
          last.all_caps == r.all_caps && last.size_known == r.size_known && (!r.size_known || last.size == r.size) &&
          last.link == r.link) {
        charge(t.size());
        lt->append(t);
        return;
      }
    }
  }
  r.payload = std::string(t);
  charge(sizeof(RunItem) + t.size());
  runs.push_back(std::move(r));
}

// A break, picture or other item takes the emphasis, link and redaction of the run before it, so
// that it does not interrupt a formatted stretch. At the start of a paragraph it gets none. The
// caller's own values for these fields are overwritten.
void StoryState::add_run_item(RunItem item) {
  if (!open || unseparated_fields > 0) return;
  apply_paragraph_properties();
  item.superscript = item.subscript = item.all_caps = false;
  item.size_known = false;
  item.size = 0;
  if (!open->runs.empty()) {
    const RunItem& last = open->runs.back();
    item.emphasis = last.emphasis;
    item.strong = last.strong;
    item.small_caps = last.small_caps;
    item.redacted = last.redacted;
    item.link = last.link;
  } else {
    item.emphasis = item.strong = item.small_caps = item.redacted = false;
    item.link.reset();
  }
  charge(sizeof(RunItem));
  open->runs.push_back(std::move(item));
}

void StoryState::split_at_page_break() {
  if (!open) return;
  bool content = false;
  for (const RunItem& r : open->runs) {
    if (r.is_break()) continue;
    if (const std::string* t = r.text()) {
      if (!text::is_blank(*t)) content = true;
    } else {
      content = true;
    }
  }
  // With nothing but blank text and breaks before it, the page break moves the whole paragraph to
  // the new page, and no empty item is left behind.
  if (!content) {
    open->page_break_before = true;
    return;
  }
  // The first half is a copy and the open item goes on as the second, with the same paragraph
  // number, style and section. A section break belongs after the second half, while a dropped
  // picture or rule stays with the first.
  StoryItem before = *open;
  before.section_break_after = false;
  charge(sizeof(StoryItem));
  items.push_back(std::move(before));
  open->runs.clear();
  open->picture_dropped = open->rule = false;
  open->page_break_before = true;
}

// The last paragraph has to be in items before the row is taken, or its cell would miss it. Body
// rows are kept as records for a table; rows in notes are flattened at once.
void StoryState::end_row() {
  finish_paragraph();
  if (!row) return;
  TableRowRecord taken = std::move(*row);
  row.reset();
  if (note_kind == NoteKind::None) rows.push_back(std::move(taken));
  else flatten_row(taken);
}

// Joins the items of a row into one, with a middle dot between cells and a dash for a cell without
// content: "a", "" and "c" become "a · – · c". A row with fewer than two cells, or without items,
// is left as it is.
void StoryState::flatten_row(const TableRowRecord& r) {
  if (r.cell_starts.size() < 2 || items.size() <= r.row_start) return;
  std::vector<StoryItem> taken(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(r.row_start)),
                               std::make_move_iterator(items.end()));
  items.resize(r.row_start);
  std::vector<RunItem> runs;
  bool any_content = false;
  for (std::size_t k = 0; k < r.cell_starts.size(); ++k) {
    if (k > 0) runs.push_back(plain_text_item(" \u00B7 "));
    // Cell starts are indexes into items and are shifted to indexes into taken. With row_start 10,
    // cell starts 10 and 12 and 13 items in all, the cells are 0 to 2 and 2 to 3, ends excluded.
    std::size_t start = r.cell_starts[k] > r.row_start ? r.cell_starts[k] - r.row_start : 0;
    std::size_t end = k + 1 < r.cell_starts.size()
                          ? (r.cell_starts[k + 1] > r.row_start ? r.cell_starts[k + 1] - r.row_start : 0)
                          : taken.size();
    bool cell_content = false;
    if (start < end && end <= taken.size()) {
      for (std::size_t i = start; i < end; ++i) {
        if (!runs_have_content(taken[i])) continue;
        if (cell_content) runs.push_back(plain_text_item(" "));
        // The runs are copied, not moved, because the content check after this loop reads taken
        // again.
        runs.insert(runs.end(), taken[i].runs.begin(), taken[i].runs.end());
        cell_content = true;
      }
    }
    if (!cell_content) runs.push_back(plain_text_item("\u2013"));
  }
  for (const StoryItem& item : taken) {
    if (runs_have_content(item)) any_content = true;
  }
  // The row's items have already been removed from the list, so a row without content disappears
  // entirely instead of leaving a line of dashes.
  if (!any_content) return;
  if (r.header) {
    for (RunItem& run : runs) run.strong = true;
  }
  StoryItem out;
  out.runs = std::move(runs);
  out.note_kind = taken.front().note_kind;
  out.note_id = taken.front().note_id;
  out.paragraph = taken.front().paragraph;
  out.section = taken.front().section;
  out.page_break_before = taken.front().page_break_before;
  for (const StoryItem& item : taken) {
    // A section break or contents mark on one of the merged paragraphs has to survive on the
    // single item that replaces them.
    out.section_break_after = out.section_break_after || item.section_break_after;
    out.in_contents = out.in_contents || item.in_contents;
  }
  out.in_table = true;
  charge(sizeof(StoryItem));
  items.push_back(std::move(out));
}

// An empty element has no end to wait for, so its default geometry is stored at once; otherwise
// end_section stores it. The old settings are cleared so that they do not leak into the next
// section.
void StoryState::start_section(bool empty) {
  page_width = page_height = margin_left = margin_right = margin_top = margin_bottom = gutter = std::nullopt;
  if (empty) sections.push_back(SectionGeometry{});
  else in_section = true;
}

void StoryState::read_page_setting(std::string_view local, std::string_view attrs) {
  if (!in_section) return;
  if (local == "pgSz") {
    page_width = integer_attribute(attrs, "w");
    page_height = integer_attribute(attrs, "h");
  } else if (local == "pgMar") {
    margin_left = integer_attribute(attrs, "left");
    margin_right = integer_attribute(attrs, "right");
    margin_top = integer_attribute(attrs, "top");
    margin_bottom = integer_attribute(attrs, "bottom");
    gutter = integer_attribute(attrs, "gutter");
  }
}

// Stores one geometry per section even when the sizes make no sense, since items refer to sections
// by index and a gap would shift the later ones.
void StoryState::end_section() {
  if (!in_section) return;
  in_section = false;
  __int128 w = page_width.value_or(12240), h = page_height.value_or(15840);
  __int128 l = margin_left.value_or(1440), r = margin_right.value_or(1440);
  __int128 t = margin_top.value_or(1440), b = margin_bottom.value_or(1440), g = gutter.value_or(0);
  // Page settings are in twips and the result in EMU, 635 to the twip. The defaults give 12240 -
  // 2880 = 9360 twips, or 5943600 EMU. The sums are done in 128 bits so that extreme attribute
  // values cannot overflow before saturate.
  __int128 text_width = w - (l + r + g);
  __int128 text_height = h - (t + b);
  if (text_width <= 0 || text_height <= 0) {
    sections.push_back(SectionGeometry{});
    return;
  }
  sections.push_back(SectionGeometry{saturate(text_width * 635), saturate(text_height * 635), saturate(l * 635)});
}

// Takes the first word of the instruction without regard to ASCII case and acts on HYPERLINK and
// TOC only. HYPERLINK "a" \o "b" gives the link "a"; without quotes there is no link, and a
// missing closing quote takes the rest.
void interpret_field_instruction(FieldEntry& field) {
  std::string_view ins = field.instruction;
  std::size_t a = 0;
  while (a < ins.size()) {
    text::Utf8Char c = text::decode_utf8(ins, a);
    if (!text::is_white_space(c.code_point)) break;
    a += c.length;
  }
  std::size_t b = a;
  while (b < ins.size()) {
    text::Utf8Char c = text::decode_utf8(ins, b);
    if (text::is_white_space(c.code_point)) break;
    b += c.length;
  }
  std::string word = std::string(ins.substr(a, b - a));
  for (char& ch : word) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  if (word == "HYPERLINK") {
    // The word is 9 bytes long, and changing case leaves that length alone, so the offset fits the
    // original text. A switch straight after it means there is no quoted target to read, and the
    // link stays as it was.
    std::string_view rest = text::trim_white_space(ins.substr(a + 9));
    if (rest.starts_with('\\')) return;
    std::size_t q = rest.find('"');
    if (q == std::string_view::npos) {
      field.link.reset();
      return;
    }
    std::size_t q2 = rest.find('"', q + 1);
    field.link = std::string(rest.substr(q + 1, q2 == std::string_view::npos ? std::string_view::npos : q2 - q - 1));
  } else if (word == "TOC") {
    field.contents = true;
  }
}

void StoryState::push_field(FieldEntry field) {
  if (!field.separated) ++unseparated_fields;
  if (field.contents) ++contents_fields;
  std::size_t index = fields.size();
  // link_fields runs parallel to fields: a field without a link repeats the entry of the field
  // around it, so current_link needs to look only at the last one.
  link_fields.push_back(field.link ? index : (index > 0 ? link_fields.back() : kNoField));
  fields.push_back(std::move(field));
}

// Undoes what push_field and separate_top_field counted. A field that ends without a separator
// also lifts its block on text here.
void StoryState::pop_field() {
  if (fields.empty()) return;
  if (!fields.back().separated) --unseparated_fields;
  if (fields.back().contents) --contents_fields;
  fields.pop_back();
  link_fields.pop_back();
}

// Switches the field from instruction to result, after which its text is kept. A second separator
// for the same field changes nothing.
void StoryState::separate_top_field() {
  if (fields.empty()) return;
  FieldEntry& f = fields.back();
  if (!f.separated) {
    f.separated = true;
    --unseparated_fields;
    f.separated_at = counter;
    // The contents count is taken back before the instruction is read and added again afterwards,
    // so a field already marked as contents is not counted twice.
    if (f.contents) --contents_fields;
    interpret_field_instruction(f);
    if (f.contents) ++contents_fields;
    std::size_t index = fields.size() - 1;
    link_fields.back() = f.link ? index : (index > 0 ? link_fields[index - 1] : kNoField);
  }
  if (open && contents_fields > 0) open->in_contents = true;
}

// A link without a target is pushed as well, so that each pop_link matches its push; it inherits
// the target of the link around it.
void StoryState::push_link(std::optional<std::string> target) {
  std::size_t index = links.size();
  link_entries.push_back(target ? index : (index > 0 ? link_entries.back() : kNoField));
  links.push_back(std::move(target));
}

void StoryState::pop_link() {
  if (links.empty()) return;
  links.pop_back();
  link_entries.pop_back();
}

void StoryState::push_warning(WarningKind kind, std::uint64_t location, std::string message) {
  ImportWarning w;
  w.kind = kind;
  w.location = location;
  w.message = std::move(message);
  ctx.warnings.push_back(std::move(w));
}

void StoryState::push_picture_warning(WarningKind kind, const std::string& message, std::optional<std::string> name) {
  push_warning(kind, counter, "Paragraph " + std::to_string(counter) + ": " + message);
  // The detail goes on the warning pushed just above, so nothing may be added to the list in
  // between.
  ctx.warnings.back().detail = ImageDetail{std::move(name)};
  drop_picture();
}

void StoryState::drop_picture() {
  if (open) open->picture_dropped = true;
}

void StoryState::push_text_box_warning() {
  push_warning(WarningKind::TextBoxSkipped, counter,
               "Paragraph " + std::to_string(counter) +
                   ": the text in a text box was skipped. Move it into the text if it belongs to the book.");
}

}  // namespace marrowleaf::import::docx
