// The Markdown reader's spine: decoding, front matter, language, footnotes, then the walk over
// the body lines that recognises each line and hands it to the block builders.
#include "import/manuscript.h"

#include <algorithm>
#include <span>

#include "import/heading.h"
#include "markdown/blocks.h"
#include "markdown/footnotes.h"
#include "markdown/front_matter.h"
#include "markdown/inline.h"
#include "markdown/lines.h"
#include "markdown/lists.h"
#include "own_text.h"
#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

using namespace markdown;
using model::Block;
using model::Numbering;
using model::Section;
using model::SectionKind;

// Turns the bytes of a Markdown manuscript into a book with its pictures and warnings.
// read_markdown_within checks and decodes the text, splits it into lines, takes the front matter
// and footnote definitions, and then lets walk read the body. walk tries the block kinds on the
// current line in a fixed order, and the first match consumes lines and moves the index on.
// Sections, warnings and the open footnote registry are shared through MarkdownReader, and the
// memory budget travels inside that registry.
bool is_body_section_with_blocks(const MarkdownReader& reader) {
  return reader.front_sections < reader.sections.size() && !reader.sections.back().blocks.empty();
}

// Needs a line that is_chapter_heading_line accepted, since two characters are cut off unchecked.
// The new section goes to the back of the list, where walk looks for the current one.
void read_chapter_heading(MarkdownReader& reader, std::string_view t) {
  auto [heading_text, unnumbered] = strip_unnumbered_suffix(t.substr(2));
  HeadingInfo info = classify_heading(heading_text);
  Section s;
  s.kind = info.kind;
  s.title = std::move(info.title);
  // The unnumbered suffix wins over a number in the heading. A number found there is kept for
  // parts and chapters; without one a chapter is counted automatically and a part gets none.
  if (unnumbered) {
    s.numbering = Numbering::none();
  } else if (info.number && (info.kind == SectionKind::Part || info.kind == SectionKind::Chapter)) {
    s.numbering = Numbering::explicit_number(*info.number);
  } else if (info.kind == SectionKind::Chapter) {
    s.numbering = Numbering::automatic();
  } else {
    s.numbering = Numbering::none();
  }
  if (reader.footnotes.budget) reader.footnotes.budget->charge(sizeof(Section) + s.title.value_or("").size());
  reader.sections.push_back(std::move(s));
}

// Walks the body lines from `start`, building sections and blocks.
void walk(MarkdownReader& reader, Lines& lines, std::size_t start) {
  // Holds the lines of the open paragraph. Each branch that adds a block must flush it first, or
  // the paragraph would land after the block that follows it in the text.
  PendingParagraph pending;
  std::size_t i = start;
  while (i < lines.size()) {
    // A spent budget ends the reading; the import is refused.
    if (reader.footnotes.budget && reader.footnotes.budget->spent()) return;
    std::string_view raw = lines[i];
    std::string_view t = text::trim_white_space(raw);
    const std::uint64_t line_number = i + 1;
    if (is_chapter_heading_line(t)) {
      flush_paragraph(reader, pending);
      read_chapter_heading(reader, t);
      ++i;
      continue;
    }
    if (auto sub = parse_subheading(t)) {
      flush_paragraph(reader, pending);
      Block::Heading heading;
      heading.level = sub->level;
      heading.content = parse_inlines(sub->text, reader.footnotes);
      push_block(reader, Block(std::move(heading)), line_number);
      ++i;
      continue;
    }
    if (auto image = parse_image_line(t)) {
      flush_paragraph(reader, pending);
      read_image_line(reader, *image, line_number);
      ++i;
      continue;
    }
    if (auto fence = fence_kind(t)) {
      flush_paragraph(reader, pending);
      i = *fence == FenceKind::Verse ? read_verse_fence(reader, lines, i) : read_epigraph_fence(reader, lines, i);
      continue;
    }
    if (t.starts_with(">")) {
      flush_paragraph(reader, pending);
      // The reader returns the index after the quote even when it yields no block, so the walk
      // still moves on.
      auto [quote, next] = read_block_quote(lines, i, reader.footnotes);
      if (quote) push_block(reader, std::move(*quote), line_number);
      i = next;
      continue;
    }
    // A caption above its table counts only when no paragraph is open. One blank line may part the
    // two, so the table is sought at i + 1 or i + 2. If none starts there, the line goes on to the
    // tests below.
    if (pending.lines.empty()) {
      if (auto caption = table_caption(raw)) {
        std::size_t j = i + 1;
        if (j < lines.size() && text::is_blank(lines[j])) j = i + 2;
        if (auto table = parse_table(lines, j, reader.footnotes.budget)) {
          push_table(reader, *table, TableCaption{*caption, i, true});
          i = table->next;
          continue;
        }
      }
    }
    // A table may interrupt a paragraph, so this runs with lines still pending. The flag in
    // TableCaption is true for a caption above the table and false for one below.
    if (auto table = parse_table(lines, i, reader.footnotes.budget)) {
      flush_paragraph(reader, pending);
      auto caption = trailing_table_caption(lines, table->next);
      std::optional<TableCaption> attached;
      if (caption) attached = TableCaption{caption->text, caption->line, false};
      push_table(reader, *table, attached);
      i = caption ? caption->next : table->next;
      continue;
    }
    if (is_scene_break_line(t)) {
      flush_paragraph(reader, pending);
      // A break is dropped before the first block of a section, and repeated ones collapse into
      // one. A break in a front section is dropped too.
      if (is_body_section_with_blocks(reader) && !reader.sections.back().blocks.back().is<Block::SceneBreak>()) {
        reader.sections.back().blocks.push_back(Block::SceneBreak{});
      }
      ++i;
      continue;
    }
    if (is_page_break_line(t)) {
      flush_paragraph(reader, pending);
      if (is_body_section_with_blocks(reader) && !reader.sections.back().blocks.back().is<Block::PageBreak>()) {
        reader.sections.back().blocks.push_back(Block::PageBreak{});
      }
      ++i;
      continue;
    }
    // Reached before the list test on purpose of order: inside an open paragraph a wrapped line
    // such as "- and so on" stays prose, and a list needs a blank line or another block before it.
    if (!pending.lines.empty()) {
      if (t.empty()) flush_paragraph(reader, pending);
      else pending.lines.push_back(t);
      ++i;
      continue;
    }
    ListParse list = parse_list(lines, i, reader.footnotes);
    switch (list.kind) {
      case ListParse::Kind::NotList:
        if (!t.empty()) {
          pending.lines.push_back(t);
          pending.first_line = line_number;
        }
        // Steps by one line, because list.next is 0 for NotList and would send the walk back to
        // the start.
        ++i;
        break;
      case ListParse::Kind::Lists:
        // One run can yield several lists, and all are given the line number of its first item.
        for (Block& b : list.lists) push_block(reader, std::move(b), line_number);
        i = list.next;
        break;
      case ListParse::Kind::Flattened:
        push_flattened_list(reader, list.first_number, list.paragraphs);
        i = list.next;
        break;
    }
  }
  // The last paragraph may have no blank line after it to close it.
  flush_paragraph(reader, pending);
}

}  // namespace

Result<ImportOutcome, ManuscriptError> read_markdown(std::string_view bytes, const PictureLoader& loader) {
  return markdown::read_markdown_within(bytes, loader, ReadBudget::kFixed);
}

Result<ImportOutcome, ManuscriptError> markdown::read_markdown_within(std::string_view bytes, const PictureLoader& loader,
                                                                      std::uint64_t fixed_budget) {
  if (!text::is_valid_utf8(bytes)) return err(ManuscriptError::not_utf8());
  // Drops the three-byte UTF-8 byte order mark, which would otherwise stick to the first line.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string decoded = replace_shy_entities(strip_html_comments(bytes));
  // Tested after comments are stripped, so a file holding nothing but HTML comments counts as
  // empty.
  if (text::is_blank(decoded)) return err(ManuscriptError::import_error(ImportError::empty()));

  // The lines are views into `decoded`, which must stay alive and unchanged until reading is done.
  Lines lines = split_lines(decoded);
  FrontMatter front = parse_front_matter(lines);
  model::Metadata metadata = std::move(front.metadata);
  if (!front.language_given) {
    // subspan past the end is undefined, so the start is clamped to the line count. Without a
    // guess the language in the metadata stays as it was.
    std::span<const std::string_view> body(lines);
    if (auto guess = guess_language(body.subspan(std::min(front.body_start, lines.size())))) metadata.lang = *guess;
  }

  // Everything the reader keeps is charged, its line list included, and the book is what it
  // built: sixteen times the text, with the text and its decoded copy, stays within twenty.
  ReadBudget budget(bytes.size(), 16, fixed_budget);
  // An empty line takes one byte of input but a whole string_view in this list, so many short
  // lines can outweigh the text.
  budget.charge(lines.size() * sizeof(std::string_view));
  MarkdownReader reader;
  reader.warnings = std::move(front.warnings);
  reader.footnotes = collect_footnotes(lines, front.body_start);
  // Must follow the assignment above, which replaces the whole registry and its budget pointer
  // with it.
  reader.footnotes.budget = &budget;
  reader.picture_loader = &loader;

  if (front.dedication) {
    Section s;
    s.kind = SectionKind::Dedication;
    s.numbering = Numbering::none();
    s.blocks.push_back(Block::Paragraph{parse_inlines(*front.dedication, reader.footnotes), {}});
    reader.sections.push_back(std::move(s));
    warn_missing_footnotes(reader, 1);
    // Counts the dedication as a front section, so the walk does not take it for the body section
    // that breaks belong to.
    reader.front_sections = reader.sections.size();
  }

  walk(reader, lines, front.body_start);
  // Checked before the emptiness test: a walk cut short may have built no section yet, and would
  // be reported as empty instead of too large.
  if (budget.spent()) return err(ManuscriptError::import_error(ImportError::too_large(budget.refusal())));
  // Front matter and nothing after it (book details, a dedication, an epigraph) gives a book
  // without text of its own: as empty as an empty file.
  if (!holds_own_text(reader.sections)) return err(ManuscriptError::import_error(ImportError::empty()));
  finish_markdown(reader);

  for (Section& s : reader.sections) {
    // The walk cannot tell that a break is the last block of its section, so trailing ones go
    // here. The loop also clears a scene break followed by a page break.
    while (!s.blocks.empty() && (s.blocks.back().is<Block::SceneBreak>() || s.blocks.back().is<Block::PageBreak>())) {
      s.blocks.pop_back();
    }
  }
  if (metadata.title.empty()) {
    reader.warn(WarningKind::NoTitle, 1, std::nullopt, "No `Title:` line found; the book has no title.");
  }

  ImportOutcome outcome;
  // Moves the metadata out, so the title test has to come before it.
  outcome.book = model::Book(std::move(metadata));
  outcome.book.sections = std::move(reader.sections);
  outcome.pictures = std::move(reader.pictures);
  outcome.warnings = std::move(reader.warnings);
  return outcome;
}

}  // namespace marrowleaf::import
