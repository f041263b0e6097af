// Block builders: placing blocks into sections, pictures, tables, verse, epigraphs and flattened
// lists, each with its warnings.
#include "markdown/blocks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "import/line_tests.h"
#include "import/markdown.h"
#include "import/pictures.h"
#include "markdown/footnotes.h"
#include "markdown/inline.h"
#include "model/picture.h"
#include "model/table.h"
#include "table_columns.h"
#include "unicode_text.h"

namespace marrowleaf::import::markdown {

namespace {

using model::Block;
using model::Inline;
using model::Section;
using model::SectionKind;

// Puts parsed Markdown pieces into the reader's sections, turning pictures, tables, verse,
// epigraphs and flattened lists into blocks and recording warnings for what had to change. The
// builders hand their blocks to push_block, which decides the section. That choice rests on
// reader.front_sections, the number of leading dedication and epigraph sections: while it equals
// the section count, the body has not begun. Inline text is parsed against the registry in
// reader.footnotes, which also carries the optional read budget. The fence readers return the
// index of the line where reading goes on.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Measures in characters, the unit of the 300-character dedication limit in push_block.
std::size_t trimmed_plain_length(const std::vector<Inline>& content) {
  std::string plain = model::plain_text(content);
  return char_count(text::trim_white_space(plain));
}

// Used for sections without a chapter heading of their own, so they take no number.
Section front_section(SectionKind kind) {
  Section s;
  s.kind = kind;
  s.numbering = model::Numbering::none();
  return s;
}

std::uint64_t line_of(std::size_t index) { return static_cast<std::uint64_t>(index) + 1; }

}  // namespace

// Reads the whole text or nothing: "50" and "+12.5" pass, "50px" does not. The sign is handled
// here because from_chars does not accept a leading plus. Infinity and NaN can come back, so
// callers must check for them.
std::optional<double> parse_decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // A second sign is refused here, as from_chars would take the minus in "+-5".
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

// Once a body section exists, the block goes to the last section. Before that, a paragraph may
// start or extend a dedication, and other content opens an untitled section that begins the body.
void push_block(MarkdownReader& reader, Block block, std::uint64_t line_number) {
  auto& sections = reader.sections;
  if (reader.front_sections < sections.size()) {
    sections.back().blocks.push_back(std::move(block));
    warn_missing_footnotes(reader, line_number);
    return;
  }
  if (auto* paragraph = block.get_if<Block::Paragraph>()) {
    std::string plain = model::plain_text(paragraph->content);
    std::string_view t = text::trim_white_space(plain);
    std::size_t n = char_count(t);
    bool may_join = false;
    // The dedication can grow just while it is the last section; an epigraph placed after it ends
    // that.
    if (reader.dedication_section && *reader.dedication_section + 1 == sections.size()) {
      const Section& dedication = sections.back();
      // Limits a dedication to four blocks and 300 characters in total. With 120 characters
      // present, a paragraph of 200 would make 320 and does not join.
      if (dedication.blocks.size() < 4) {
        std::size_t total = n;
        for (const Block& b : dedication.blocks) {
          if (auto* p = b.get_if<Block::Paragraph>()) total += trimmed_plain_length(p->content);
        }
        may_join = total <= 300;
      }
    }
    bool dedication_like = n <= 300 && is_dedication_line(t);
    if (may_join || dedication_like) {
      // A paragraph that is wholly emphasised loses the emphasis, so "*For my mother*" is stored
      // as plain text. The inner runs are moved to a local first, because assigning to the content
      // destroys the emphasis that owns them.
      if (paragraph->content.size() == 1) {
        if (auto* emphasis = paragraph->content[0].get_if<Inline::Emphasis>()) {
          std::vector<Inline> inner = std::move(emphasis->content);
          paragraph->content = std::move(inner);
        }
      }
      if (may_join) {
        sections.back().blocks.push_back(std::move(block));
      } else {
        Section s = front_section(SectionKind::Dedication);
        s.blocks.push_back(std::move(block));
        sections.push_back(std::move(s));
        // Both values must be updated together: the index lets the next paragraph join, and the
        // new count keeps this section from being taken for the body.
        reader.dedication_section = sections.size() - 1;
        reader.front_sections = sections.size();
      }
      warn_missing_footnotes(reader, line_number);
      return;
    }
  }
  // The section count before the push is the index the new section will get. front_sections is
  // left alone, so later blocks take the short path above and this warning is not repeated for
  // them.
  reader.warn(WarningKind::TextBeforeFirstChapter, line_number, sections.size(),
              "Text before the first chapter heading was put into an untitled section.");
  Section s = front_section(SectionKind::Other);
  s.blocks.push_back(std::move(block));
  sections.push_back(std::move(s));
  warn_missing_footnotes(reader, line_number);
}

// Does nothing when no lines are pending, so it can be called at a boundary without a check. The
// paragraph is reported at its first line, which is not reset here.
void flush_paragraph(MarkdownReader& reader, PendingParagraph& pending) {
  if (pending.lines.empty()) return;
  std::string joined = join_paragraph_lines(pending.lines);
  pending.lines.clear();
  push_block(reader, Block::Paragraph{parse_inlines(joined, reader.footnotes), {}}, pending.first_line);
}

// Loads a picture once per written path and adds an image block for each use of it. picture_names
// remembers the stored name, or an empty value for a path that failed.
void read_image_line(MarkdownReader& reader, const ImageLine& image, std::uint64_t line_number) {
  std::string path(image.file);
  std::string name;
  if (auto known = reader.picture_names.find(path); known != reader.picture_names.end()) {
    // The failure was reported at the first use, so later uses are skipped without another
    // warning.
    if (!known->second) return;
    name = *known->second;
  } else {
    auto section = reader.current_body_section();
    // Reports the problem and records the path as failed; the caller returns right after, so no
    // block is added.
    auto fail = [&](WarningKind kind, std::string message) {
      reader.warn(kind, line_number, section, std::move(message), ImageDetail{path});
      reader.picture_names.emplace(path, std::nullopt);
    };
    if (path.find("://") != std::string::npos || path.starts_with("data:")) {
      return fail(WarningKind::ImageMissing,
                  "The image `" + path +
                      "` is a web address. Marrowleaf works offline: save the image next to the manuscript and "
                      "use its file name.");
    }
    std::optional<std::string> bytes;
    if (reader.picture_loader && *reader.picture_loader) bytes = (*reader.picture_loader)(path);
    if (!bytes) {
      return fail(WarningKind::ImageMissing,
                  "The image file `" + path + "` was not found (paths are relative to the manuscript).");
    }
    // The folder loader cuts an oversized file to one byte past the limit, so this test recognises
    // it by size. It has to precede the format check, which would otherwise judge a cut file.
    if (bytes->size() > kPictureLimit) {
      return fail(WarningKind::ImageMissing, "The image file `" + path + "` is too large (over 100 MB).");
    }
    model::PictureKind kind = model::picture_kind(*bytes);
    if (!kind.accepted) {
      return fail(WarningKind::ImageUnsupported,
                  "The image `" + path + "` is in " + std::string(kind.refused_format) +
                      " format, which cannot be used in a book. Replace it with a PNG or JPEG.");
    }
    // The name is chosen against the pictures already stored, so it must be settled before this
    // one is added.
    name = unique_image_name(path, kind.extension, reader.pictures);
    // A picture read is input too: the budget grows by it, and holds it.
    if (ReadBudget* budget = reader.footnotes.budget) {
      budget->add_input(bytes->size());
      budget->charge(bytes->size());
    }
    // Moves the bytes away, so the budget above has to read their size first.
    reader.pictures.push_back(asset_from_bytes(name, std::move(*bytes)));
    reader.picture_names.emplace(path, name);
  }

  Block::Image block;
  block.asset = name;
  {
    // Alt text ends as plain text, so it is parsed with a separate registry. The caption uses the
    // reader's own, because its inline content goes into the book.
    FootnoteRegistry fresh = reader.footnotes.fresh();
    std::string alt = model::plain_text(parse_inlines(image.alt, fresh));
    block.alt = std::string(text::trim_white_space(alt));
  }
  if (image.title) {
    std::string_view title = text::trim_white_space(*image.title);
    if (!title.empty()) block.caption = parse_inlines(title, reader.footnotes);
  }
  bool page = false, bleed = false, beside = false;
  model::Side side = model::Side::Outside;
  std::optional<std::uint8_t> width;
  // Unknown words are ignored, and the last of several side words wins.
  for (std::string_view word : split_words(image.attributes)) {
    if (word == ".page") page = true;
    else if (word == ".bleed") bleed = true;
    else if (word == ".beside") beside = true;
    else if (word == ".left") side = model::Side::Left;
    else if (word == ".right") side = model::Side::Right;
    else if (word == ".inside") side = model::Side::Inside;
    else if (word == ".outside") side = model::Side::Outside;
    else if (word.starts_with("width=")) {
      std::string_view value = text::trim_white_space(word.substr(6));
      if (value.ends_with("%")) value.remove_suffix(1);
      if (auto number = parse_decimal(value); number && std::isfinite(*number)) {
        // Rounds to steps of five and then limits to 10 to 100: 33 / 5 = 6.6 rounds to 7 and gives
        // 35, while 3 gives 5 and is raised to 10. The limits also keep the conversion to eight
        // bits in range.
        double rounded = std::round(*number / 5.0) * 5.0;
        if (rounded < 10) rounded = 10;
        if (rounded > 100) rounded = 100;
        width = static_cast<std::uint8_t>(rounded);
      }
    }
  }
  // With several placement words bleed wins over page, and page over beside, whatever their order.
  block.placement = bleed    ? model::Placement::Bleed
                    : page   ? model::Placement::Page
                    : beside ? model::Placement::Beside
                             : model::Placement::Inline;
  // A side counts just for a picture beside the text, and a width is dropped for bleed.
  block.side = block.placement == model::Placement::Beside ? side : model::Side::Outside;
  if (block.placement != model::Placement::Bleed) block.width = width;
  // Charged before the push, which moves the block and its strings away.
  if (reader.footnotes.budget) reader.footnotes.budget->charge(sizeof(Block) + block.asset.size() + block.alt.size());
  push_block(reader, Block(std::move(block)), line_number);
}

// Needs at least one row, the first being the header row. Builds the table from the columns within
// the limit, pushes it, and then pushes the text cut from the rows as paragraphs, so that text
// stays in the book.
void push_table(MarkdownReader& reader, const TableParse& table, const std::optional<TableCaption>& caption) {
  auto row_has_text = [](const TableRow& row) {
    for (const auto& cell : row.cells) {
      if (!cell.empty()) return true;
    }
    return false;
  };
  bool any_text = false;
  for (const auto& row : table.rows) any_text = any_text || row_has_text(row);
  const std::uint64_t first_line = line_of(table.rows.front().line);
  if (!any_text) {
    // A caption survives a table without text, as an ordinary paragraph.
    if (caption) {
      push_block(reader, Block::Paragraph{parse_inlines(caption->text, reader.footnotes), {}}, line_of(caption->line));
    }
    reader.warn(WarningKind::TableSimplified, first_line, reader.current_body_section(),
                "This table has no text, so it was left out.");
    return;
  }
  std::optional<std::vector<Inline>> caption_runs;
  // A caption above the table is parsed before the cells and one below after them, so the footnote
  // registry meets references in reading order.
  if (caption && caption->before) caption_runs = parse_inlines(caption->text, reader.footnotes);
  model::Table stored;
  std::size_t first_row = 0;
  // A header row without text is left out and the table starts with its second row.
  if (row_has_text(table.rows.front())) {
    stored.header_rows = 1;
  } else {
    first_row = 1;
  }
  // Past the header's end a row's cells go to its last cell; past the column limit they follow
  // the table, as the text of so many cells would stand in one column of a few millimetres.
  const std::size_t declared = table.alignments.size();
  const std::size_t columns = std::min<std::size_t>(declared, kMaxTableColumns);
  bool extra_text = false, cut_text = false;
  // The rows' text past the column limit, each with its line number.
  std::vector<std::pair<std::vector<Inline>, std::uint64_t>> cut_rows;
  ReadBudget* budget = reader.footnotes.budget;
  for (std::size_t r = first_row; r < table.rows.size(); ++r) {
    const auto& texts = table.rows[r].cells;
    const std::size_t kept = std::min<std::size_t>(texts.size(), kMaxTableColumns);
    // Each row is held twice for a while, as it is built and in the normalised table.
    if (budget &&
        !budget->charge(2 * (2 * sizeof(std::vector<model::TableCell>) + 16 + kept * sizeof(model::TableCell)))) {
      // A refused charge ends the work with no part of the table pushed.
      return;
    }
    std::vector<model::TableCell> cells;
    for (std::size_t c = 0; c < kept; ++c) {
      model::TableCell cell;
      cell.content = parse_inlines(texts[c], reader.footnotes);
      cells.push_back(std::move(cell));
      // Marks text that lies past the header's columns but within the limit. With three header
      // columns, the text of a fourth cell sets it and the warning mentions it.
      if (c >= declared && !texts[c].empty()) extra_text = true;
    }
    stored.rows.push_back(std::move(cells));
    // Set apart by middle dots, adjoining texts as one run.
    std::vector<Inline> past;
    // Joins neighbouring text runs, so "a", the separator and "b" become the one run "a · b";
    // other inline kinds stay separate.
    auto append = [&past](Inline run) {
      const auto* text = run.get_if<Inline::Text>();
      auto* last = past.empty() ? nullptr : past.back().get_if<Inline::Text>();
      if (text && last) last->text += text->text;
      else past.push_back(std::move(run));
    };
    for (std::size_t c = kept; c < texts.size(); ++c) {
      if (texts[c].empty()) continue;
      // The separator needs something before it, and empty cells were skipped, so dots neither
      // lead nor double.
      if (!past.empty()) append(Inline::Text{" \u00B7 "});
      for (Inline& run : parse_inlines(texts[c], reader.footnotes)) append(std::move(run));
    }
    if (!past.empty()) {
      cut_text = true;
      cut_rows.emplace_back(std::move(past), line_of(table.rows[r].line));
    }
  }
  for (std::size_t c = 0; c < columns; ++c) stored.columns.push_back(model::TableColumn{table.alignments[c], {}});
  model::Table normalized = model::normalize_table(stored);
  if (caption && !caption->before) caption_runs = parse_inlines(caption->text, reader.footnotes);
  if (caption_runs) normalized = model::set_table_caption(std::move(normalized), std::move(*caption_runs));
  // Pushed before the warnings ask for the current section, since push_block may have to open one
  // for the table.
  push_block(reader, Block(std::move(normalized)), first_line);
  const std::string past_header = "the text of the extra cells was added to the last cell of the row.";
  // The second test covers a header within the limit followed by a longer row.
  if (columns < declared || cut_text) {
    reader.warn(WarningKind::TableSimplified, first_line, reader.current_body_section(),
                "This table has more than " + std::to_string(kMaxTableColumns) +
                    " columns, so it was cut to that many; the text of the cells past them follows the table, a "
                    "paragraph for each row." +
                    (extra_text ? " Some rows have more cells than its header row; " + past_header : ""));
  } else if (extra_text) {
    reader.warn(WarningKind::TableSimplified, first_line, reader.current_body_section(),
                "Some rows of this table have more cells than its header row; " + past_header);
  }
  // Each paragraph carries the line of its own row, so warnings about it point there.
  for (auto& [runs, line] : cut_rows) push_block(reader, Block::Paragraph{std::move(runs), {}}, line);
}

// Works in two passes, because the smallest indent of the verse must be known before a line's
// level can be set.
std::size_t read_verse_fence(MarkdownReader& reader, const Lines& lines, std::size_t fence_index) {
  FenceBody body = read_fence_body(lines, fence_index);
  struct Raw {
    std::size_t indent;
    std::string_view text;
  };
  std::vector<Raw> raws;
  std::optional<std::size_t> base;
  for (std::string_view raw : body.lines) {
    std::string_view t = text::trim_white_space(raw);
    // A trailing backslash is a Markdown line break, and verse lines are stored separately anyway.
    // A line holding nothing else becomes blank.
    if (t.ends_with("\\")) t = text::trim_end(t.substr(0, t.size() - 1));
    std::size_t indent = indent_width(raw);
    // Blank lines do not count, or an unindented one would pull the base down to zero.
    if (!t.empty()) base = base ? std::min(*base, indent) : indent;
    raws.push_back({indent, t});
  }
  Block::Verse verse;
  std::vector<std::uint8_t> levels;
  for (const Raw& r : raws) {
    if (r.text.empty()) {
      // Drops blank lines at the start and folds several into one empty line, the gap between
      // stanzas.
      if (!verse.lines.empty() && !verse.lines.back().empty()) {
        verse.lines.emplace_back();
        levels.push_back(0);
      }
      continue;
    }
    // Four columns make one level: with indents of 2, 6 and 11 the base is 2 and the levels are 0,
    // 1 and 2. The base is set and not larger than the indent, because this line has text and was
    // counted in the minimum.
    std::size_t level = (r.indent - *base) / 4;
    if (level > 6) level = 6;
    verse.lines.push_back(parse_inlines(r.text, reader.footnotes));
    levels.push_back(static_cast<std::uint8_t>(level));
  }
  while (!verse.lines.empty() && verse.lines.back().empty()) {
    verse.lines.pop_back();
    // Levels and lines run in parallel, so both shrink together.
    levels.pop_back();
  }
  const std::uint64_t fence_line = line_of(fence_index);
  if (!verse.lines.empty()) {
    bool any_level = false;
    for (auto l : levels) any_level = any_level || l != 0;
    // Indents are stored just when some line has one; otherwise the list stays empty.
    if (any_level) verse.indents = std::move(levels);
    push_block(reader, Block(std::move(verse)), fence_line);
  }
  if (!body.closed) warn_unclosed_fence(reader, "verse", fence_line);
  return body.next;
}

// The same fence becomes a section's epigraph, a front section or a block quote, depending on
// where it stands.
std::size_t read_epigraph_fence(MarkdownReader& reader, const Lines& lines, std::size_t fence_index) {
  FenceBody body = read_fence_body(lines, fence_index);
  std::vector<std::vector<std::string_view>> paragraphs;
  bool in_paragraph = false;
  std::size_t total_lines = 0;
  for (std::string_view raw : body.lines) {
    std::string_view t = text::trim_white_space(raw);
    if (t.empty()) {
      in_paragraph = false;
      continue;
    }
    if (!in_paragraph) paragraphs.emplace_back();
    in_paragraph = true;
    paragraphs.back().push_back(t);
    ++total_lines;
  }
  std::optional<std::string_view> attribution_line;
  std::optional<std::string_view> attribution_text;
  // A single line stays text even if it starts with a dash; taking it as the attribution would
  // leave nothing to attribute.
  if (total_lines > 1) {
    std::string_view last = paragraphs.back().back();
    if (auto rest = starts_with_dash(last)) {
      attribution_line = last;
      attribution_text = rest;
      paragraphs.back().pop_back();
      // The attribution may have been a paragraph by itself, which must not remain as an empty
      // one.
      if (paragraphs.back().empty()) paragraphs.pop_back();
    }
  }
  const std::uint64_t fence_line = line_of(fence_index);
  auto& sections = reader.sections;
  bool has_body = reader.front_sections < sections.size();
  // The epigraph belongs to a section just at its opening: once the section has a block or an
  // epigraph, the fence becomes a quote.
  bool onto_section = has_body && sections.back().blocks.empty() && !sections.back().epigraph;
  if (onto_section || !has_body) {
    if (!paragraphs.empty()) {
      model::Epigraph epigraph;
      for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        // Epigraph text is one list of inline runs, so paragraphs are set apart by line breaks.
        if (p > 0) epigraph.text.push_back(Inline::LineBreak{});
        for (Inline& run : parse_inlines(join_paragraph_lines(paragraphs[p]), reader.footnotes)) {
          epigraph.text.push_back(std::move(run));
        }
      }
      if (attribution_text) {
        FootnoteRegistry fresh = reader.footnotes.fresh();
        std::string plain = model::plain_text(parse_inlines(*attribution_text, fresh));
        epigraph.attribution = std::string(text::trim_white_space(plain));
      }
      if (onto_section) {
        sections.back().epigraph = std::move(epigraph);
      } else {
        Section s = front_section(SectionKind::Epigraph);
        s.epigraph = std::move(epigraph);
        sections.push_back(std::move(s));
        // Counts this section as front matter, so text after it is not appended to it.
        reader.front_sections = sections.size();
      }
      warn_missing_footnotes(reader, fence_line);
    }
  } else {
    Block::BlockQuote quote;
    for (const auto& p : paragraphs) {
      quote.blocks.push_back(Block::Paragraph{parse_inlines(join_paragraph_lines(p), reader.footnotes), {}});
    }
    // A quote has no attribution field here, so the line goes in as its last paragraph, dash
    // included.
    if (attribution_line) {
      quote.blocks.push_back(Block::Paragraph{parse_inlines(*attribution_line, reader.footnotes), {}});
    }
    if (!quote.blocks.empty()) push_block(reader, Block(std::move(quote)), fence_line);
  }
  if (!body.closed) warn_unclosed_fence(reader, "epigraph", fence_line);
  return body.next;
}

// The typed numbers are not added here, so the item lines must already hold them; start_number
// serves the message alone. One warning, at the first item, covers the list.
void push_flattened_list(MarkdownReader& reader, std::uint32_t start_number, const std::vector<FlatParagraph>& items) {
  for (const auto& item : items) {
    push_block(reader, Block::Paragraph{parse_inlines(join_paragraph_lines(item.lines), reader.footnotes), {}},
               line_of(item.line));
  }
  if (items.empty()) return;
  reader.warn(WarningKind::ListFlattened, line_of(items.front().line), reader.current_body_section(),
              "This numbered list starts at " + std::to_string(start_number) +
                  ", so its items were kept as paragraphs with their numbers: lists are numbered from 1.");
}

// Verse and epigraph fences share one warning kind, and the fence detail tells them apart.
void warn_unclosed_fence(MarkdownReader& reader, std::string_view fence_name, std::uint64_t line_number) {
  std::string name(fence_name);
  reader.warn(WarningKind::VerseNotClosed, line_number, reader.current_body_section(),
              "This `:::" + name + "` has no closing `:::` line, so it was ended before the next heading. Add `:::` "
                  "where the " + name + " ends.",
              FenceDetail{name});
}

}  // namespace marrowleaf::import::markdown
