// The preflight's text, structure and design checks.
#include "preflight_checks.h"

#include <algorithm>
#include <set>

#include "base/unicode.h"
#include "generate/runs.h"
#include "model/table.h"
#include "typeset/content_walks.h"
#include "typeset/layout.h"
#include "typeset/note_places.h"

namespace marrowleaf::typeset {
namespace {

namespace uc = base::unicode;
using model::Block;
using model::SectionKind;

// Text made only of white space counts as blank, just as the empty string does, so a title of
// spaces is treated as no title.
bool is_blank_text(std::string_view s) { return uc::trim_white_space(s).empty(); }

// A null parameter, or one holding another type, matches neither true nor false. Asking for false
// therefore does not take an unset value for one that is switched off.
bool is_bool_value(const ParamValue* v, bool expected) {
  const auto* b = v ? std::get_if<BoolValue>(v) : nullptr;
  return b != nullptr && b->value == expected;
}

bool is_choice_value(const ParamValue* v, std::string_view choice) {
  const auto* c = v ? std::get_if<ChoiceValue>(v) : nullptr;
  return c != nullptr && c->value == choice;
}

// A section is reported when none of its blocks passes block_has_text. One with no blocks at all
// is reported too, since any_of over nothing is false.
void empty_sections(const model::Book& book, std::vector<Finding>& out) {
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const model::Section& s = book.sections[i];
    // These kinds are skipped whatever their blocks hold.
    switch (s.kind) {
      case SectionKind::HalfTitle:
      case SectionKind::TitlePage:
      case SectionKind::Copyright:
      case SectionKind::TableOfContents:
      case SectionKind::Part: continue;
      default: break;
    }
    // The epigraph is kept in its own field and not among the blocks, so without this line an
    // epigraph section with an empty block list would be reported.
    if (s.kind == SectionKind::Epigraph && s.epigraph) continue;
    if (std::any_of(s.blocks.begin(), s.blocks.end(), [](const Block& b) { return block_has_text(b); })) continue;
    out.push_back(new_finding(Severity::Warning, finding::EmptySection{s.kind, s.title}, location::Section{i}));
  }
}

// Compares each explicit number with the one expected at that place and warns where they differ.
// After two automatic chapters, an explicit 1 where 3 was expected lists both chapters in the
// finding, while an explicit 5 lists none.
void chapter_numbers(const model::Book& book, std::vector<Finding>& out) {
  const std::vector<SectionNumber> numbers = printed_section_numbers(book);
  std::vector<CountedSection> chapters, others;
  for (std::size_t i = 0; i < book.sections.size() && i < numbers.size(); ++i) {
    const model::Section& s = book.sections[i];
    if (!numbers[i].number) continue;
    // Chapters and the other numbered kinds are collected apart, so an explicit number on one side
    // does not end the run of sections gathered on the other.
    std::vector<CountedSection>& group = s.kind == SectionKind::Chapter ? chapters : others;
    if (s.numbering.kind != model::Numbering::Kind::Explicit) {
      group.push_back(CountedSection{i, s.title});
      continue;
    }
    // An explicit number ends the run even when it is the expected one, so later findings list
    // only sections counted after it. The clear is needed because a moved-from vector has no
    // guaranteed content.
    std::vector<CountedSection> taken = std::move(group);
    group.clear();
    const std::uint32_t found = *numbers[i].number, expected = numbers[i].expected;
    if (found == expected) continue;
    // A number ahead of the count lists no earlier sections; one behind it keeps those gathered
    // since the last explicit number.
    if (found > expected) taken.clear();
    out.push_back(new_finding(Severity::Warning, finding::ChapterNumber{s.kind, expected, found, std::move(taken)},
                              location::Section{i}));
  }
}

void leftover_notes(const model::Book& book, std::vector<Finding>& out) {
  // Titles and epigraphs of the whole book are searched before any block, so their findings come
  // first in the output rather than section by section.
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const model::Section& s = book.sections[i];
    std::string text = s.title.value_or("");
    if (s.epigraph) {
      // The line break keeps the end of the title from running into the first word of the
      // epigraph.
      text += "\n" + model::plain_text(s.epigraph->text);
      if (s.epigraph->attribution) text += "\n" + *s.epigraph->attribution;
    }
    leftover_markers(out, text, location::Section{i});
  }
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const auto& blocks = book.sections[i].blocks;
    for (std::size_t b = 0; b < blocks.size(); ++b) marker_walk(i, b, blocks[b], out);
  }
}

void redacted_text(const model::Book& book, std::vector<Finding>& out) {
  // One count is carried through the whole book, which gives a single finding placed at the first
  // redaction and not one for each block.
  RedactionCount count;
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const auto& blocks = book.sections[i].blocks;
    for (std::size_t b = 0; b < blocks.size(); ++b) redaction_walk(i, b, blocks[b], count);
  }
  if (count.count > 0) {
    // The place is read without a test, so redaction_walk has to set count.first whenever it
    // raises the count.
    out.push_back(new_finding(Severity::Info, finding::RedactedText{count.count},
                              location::Block{count.first->first, count.first->second}));
  }
}

void alt_texts(const model::Book& book, std::vector<Finding>& out) {
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const auto& blocks = book.sections[i].blocks;
    for (std::size_t b = 0; b < blocks.size(); ++b) alt_text_walk(i, b, blocks[b], out);
  }
}

// Counts the numbered chapters whose title is hidden at the opener and is not shown in a running
// head either. With the table of contents switched on the check ends at once.
void titles_not_printed(const model::Book& book, const ResolvedDesign& design, const SectionParams& sections,
                        std::vector<Finding>& out) {
  if (is_bool_value(book_param(design, "toc"), true)) return;
  const std::vector<SectionNumber> numbers = printed_section_numbers(book);
  const std::vector<ParamList>& lists = sections.sections;
  // The section's own value wins over the book's. The result is null when neither sets the
  // parameter, and a null value passes none of the tests below.
  auto effective = [&](std::size_t i, std::string_view name) {
    const ParamValue* v = section_param(sections, i, name);
    return v ? v : book_param(design, name);
  };
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < book.sections.size() && i < numbers.size(); ++i) {
    const model::Section& s = book.sections[i];
    if (s.kind != SectionKind::Chapter || !numbers[i].number || !s.title || is_blank_text(*s.title)) continue;
    // Either setting is enough to hide the title. An unset chapter-heading does not hide it,
    // because only an explicit false matches.
    const bool opener_hides = section_choice_is(lists, design.values, i, "chapter-opener", "number-alone") ||
                              is_bool_value(effective(i, "chapter-heading"), false);
    if (!opener_hides) continue;
    // With running heads off, what the heads are set to show no longer matters, so the title is
    // counted before those choices are read.
    if (is_bool_value(effective(i, "running-heads"), false)) {
      ++count;
      continue;
    }
    // One side showing the chapter or the subheading is enough to leave this title out of the
    // count.
    const bool heads_show = section_choice_is(lists, design.values, i, "head-recto", "chapter") ||
                            section_choice_is(lists, design.values, i, "head-verso", "chapter") ||
                            section_choice_is(lists, design.values, i, "head-recto", "subheading") ||
                            section_choice_is(lists, design.values, i, "head-verso", "subheading");
    if (!heads_show) ++count;
  }
  if (count > 0) out.push_back(new_finding(Severity::Info, finding::TitlesNotPrinted{count}));
}

}  // namespace

FindingLocation page_location(const PreflightLayout& layout, std::uint64_t page) {
  return location::Page{page, page < layout.page_labels.size() ? layout.page_labels[page] : std::string()};
}

// Quotes and list items are searched recursively, so a quote holding only blank paragraphs has no
// text. An image counts as content by itself, and a block of a kind not tested here counts as
// having none.
bool block_has_text(const Block& block) {
  if (const auto* p = block.get_if<Block::Paragraph>()) return !is_blank_text(model::plain_text(p->content));
  if (const auto* h = block.get_if<Block::Heading>()) return !is_blank_text(model::plain_text(h->content));
  if (const auto* q = block.get_if<Block::BlockQuote>()) {
    return std::any_of(q->blocks.begin(), q->blocks.end(), [](const Block& b) { return block_has_text(b); });
  }
  if (const auto* v = block.get_if<Block::Verse>()) {
    return std::any_of(v->lines.begin(), v->lines.end(), [](const auto& line) { return !is_blank_text(model::plain_text(line)); });
  }
  if (block.is<Block::Image>()) return true;
  if (const auto* l = block.get_if<Block::List>()) {
    for (const auto& item : l->items) {
      if (std::any_of(item.begin(), item.end(), [](const Block& b) { return block_has_text(b); })) return true;
    }
    return false;
  }
  if (const auto* t = block.get_if<model::Table>()) {
    if (t->caption && !is_blank_text(model::plain_text(*t->caption))) return true;
    // The grid is built only when the caption has not already settled the answer. A table whose
    // cells are all blank has no text.
    const model::TableGrid grid = model::table_grid(*t);
    return std::any_of(grid.cells.begin(), grid.cells.end(), [](const model::GridCell& g) { return !model::cell_is_blank(g); });
  }
  return false;
}

void book_checks(const model::Book& book, const ResolvedDesign* design, const SectionParams* sections,
                 std::uint64_t contents_pages, std::vector<Finding>& out) {
  empty_sections(book, out);
  chapter_numbers(book, out);
  leftover_notes(book, out);
  redacted_text(book, out);
  alt_texts(book, out);
  // The checks above need the book alone; those below read parameters and are left out when either
  // pointer is null.
  if (design == nullptr || sections == nullptr) return;
  titles_not_printed(book, *design, *sections, out);
  const ParamValue* depth = book_param(*design, "toc-depth");
  // An unset depth gives no finding, nor does a depth of chapters. With any other depth, one
  // contents page passes and two are reported.
  if (depth != nullptr && !is_choice_value(depth, "chapters") && contents_pages >= 2) {
    out.push_back(new_finding(Severity::Info, finding::ContentsLong{contents_pages}));
  }
}

namespace {

// The page's number as printed, else its place in the PDF.
std::string printed_page(const PreflightLayout& layout, std::uint64_t page) {
  // Pages are counted from 0 inside the program, so page 11 without a label is printed as "12".
  if (page < layout.page_labels.size() && !layout.page_labels[page].empty()) return layout.page_labels[page];
  return std::to_string(page + 1);
}

// One finding a note whose text the pages set apart from its mark, at the mark's block.
void misplaced_notes(const PreflightLayout& layout, std::vector<Finding>& out) {
  for (const NoteApart& note : notes_apart(layout.document)) {
    // The block of the mark is the more exact place. The mark's page stands in when no block is
    // known for it.
    const FindingLocation where = note.at ? FindingLocation(location::Block{note.at->first, note.at->second})
                                          : page_location(layout, note.mark_page);
    out.push_back(new_finding(Severity::Warning,
                              finding::NoteMisplaced{note.mark, printed_page(layout, note.mark_page),
                                                     printed_page(layout, note.entry_page)},
                              where));
  }
}

// The pages whose last line breaks a word at a soft hyphen of the manuscript, as the finding
// says. A word the page-end passes could not keep whole (one too long for its line) is broken
// by the engine's own hyphenation: that is no hyphen the author set, and nothing to take out.
std::vector<std::uint64_t> pages_ending_on_soft_hyphen(const model::Book& book, const LayoutInput& input) {
  // Collects what the soft hyphens in titles, epigraphs and blocks yield, to be matched against
  // the page ends. A set suits this, as the strings are only looked up and repeats add nothing.
  std::set<std::string> heads;
  for (const model::Section& s : book.sections) {
    if (s.title) soft_hyphen_heads(*s.title, heads);
    if (s.epigraph) soft_hyphen_heads(model::plain_text(s.epigraph->text), heads);
    for (const Block& b : s.blocks) soft_hyphen_walk(b, heads);
  }
  std::vector<std::uint64_t> out;
  // With no soft hyphens in the manuscript no page can match, which saves looking at each page's
  // last word.
  if (heads.empty()) return out;
  for (std::size_t page = 0; page < input.document.page_count(); ++page) {
    const std::optional<PageEndWord> word = page_end_word(input, page);
    if (!word) continue;
    // The word's letters at the line's end.
    if (heads.count(std::string(gen::last_characters(word->context, word->letters)))) out.push_back(page);
  }
  return out;
}

}  // namespace

void text_and_design_checks(const CheckContext& c, std::vector<Finding>& out) {
  const PreflightLayout& layout = c.layout;
  book_checks(c.book, c.design, c.sections, layout.contents_pages, out);
  const LayoutInput& input = c.pages;
  // Table overlaps and page-end hyphens each give one finding for the whole book, with the number
  // of pages and the location of the first. The emptiness test has to come before pages[0] is
  // read.
  if (const auto pages = table_overlap_pages(input); !pages.empty()) {
    out.push_back(new_finding(Severity::Warning, finding::TableOverflow{pages.size()}, page_location(layout, pages[0])));
  }
  misplaced_notes(layout, out);
  if (const auto pages = pages_ending_on_soft_hyphen(c.book, input); !pages.empty()) {
    out.push_back(new_finding(Severity::Warning, finding::PageEndHyphen{pages.size()}, page_location(layout, pages[0])));
  }
  if (const auto runs = hyphen_run_pages(input); !runs.empty()) {
    // Each run pairs a page with a length. Runs of 3 and 5 lines give a count of 2 and a longest
    // of 5, but the location is that of the first run, which need not be the longest.
    std::uint64_t longest = 0;
    for (const auto& run : runs) longest = std::max(longest, run.second);
    out.push_back(new_finding(Severity::Warning, finding::HyphenRun{runs.size(), longest},
                              page_location(layout, runs[0].first)));
  }
  if (layout.setup) {
    // This setting is read from the book's own style and not from the resolved design, so the
    // check also works when the design is null.
    const auto large = c.book.style.params.find("large-print");
    const double width = layout.setup->width_mm, height = layout.setup->height_mm;
    // The type is tested before as_bool is called. One short side is enough: 140 by 230 mm is
    // reported for its width, while 152 by 229 mm passes.
    if (large != c.book.style.params.end() && large->second.is_bool() && large->second.as_bool() &&
        (width < 151.4 || height < 227.6)) {
      out.push_back(new_finding(Severity::Warning, finding::LargePrintSmallTrim{width, height}));
    }
  }
  if (c.design) {
    const ParamValue* margins = book_param(*c.design, "margins");
    // Only margins given as a length are compared. A value of another type leaves the pointer null
    // and gives no finding.
    const auto* length = margins ? std::get_if<LengthValue>(margins) : nullptr;
    const std::uint64_t pages = layout.document.page_count();
    // Both limits have to be met: a length of 89 with 401 pages is reported, but a length of 90 or
    // a book of 400 pages is not.
    if (length != nullptr && length->value < 90 && pages >= 401) {
      out.push_back(new_finding(Severity::Info, finding::NarrowMarginsThickBook{pages}));
    }
  }
}

}  // namespace marrowleaf::typeset
