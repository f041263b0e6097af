// The outline and the word count.
#include "app_api/outline.h"

#include "base/unicode.h"
#include "model/table.h"
#include "typeset/scopes.h"

namespace marrowleaf::app {

std::uint64_t count_inline_words(const std::vector<model::Inline>& inlines) {
  const std::string text = model::plain_text(inlines);
  std::uint64_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = base::unicode::decode_utf8(text, i);
    i += c.length;
    if (base::unicode::is_white_space(c.code_point)) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++words;
    }
  }
  return words;
}

std::uint64_t count_words(std::uint64_t total, const model::Block& block) {
  using B = model::Block;
  if (const auto* p = block.get_if<B::Paragraph>()) return total + count_inline_words(p->content);
  if (const auto* h = block.get_if<B::Heading>()) return total + count_inline_words(h->content);
  if (const auto* q = block.get_if<B::BlockQuote>()) {
    for (const auto& inner : q->blocks) total = count_words(total, inner);
    return total;
  }
  if (const auto* v = block.get_if<B::Verse>()) {
    for (const auto& line : v->lines) total += count_inline_words(line);
    return total;
  }
  if (const auto* image = block.get_if<B::Image>()) return total + (image->caption ? count_inline_words(*image->caption) : 0);
  if (const auto* list = block.get_if<B::List>()) {
    for (const auto& item : list->items)
      for (const auto& inner : item) total = count_words(total, inner);
    return total;
  }
  if (const auto* table = block.get_if<model::Table>()) {
    if (table->caption) total += count_inline_words(*table->caption);
    const auto grid = model::table_grid(*table);
    for (const auto& cell : grid.cells)
      for (const auto* fragment : cell.fragments) total += count_inline_words(*fragment);
    return total;
  }
  return total;  // scene break, page break
}

std::uint64_t count_section_words(const model::Section& section) {
  std::uint64_t total = 0;
  for (const auto& block : section.blocks) total = count_words(total, block);
  return total;
}

Result<OutlineResponse, AppError> get_outline(const Workspace& workspace) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  const OpenProject& p = *workspace.project;
  const auto numbers = typeset::printed_section_numbers(*p.book);
  OutlineResponse response;
  response.revision = p.revision;
  const std::size_t n = std::min({p.book->sections.size(), p.section_ids.size(), numbers.size()});
  response.sections.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& section = p.book->sections[i];
    OutlineEntry entry;
    entry.id = p.section_ids[i];
    entry.kind = section.kind;
    entry.title = section.title;
    entry.numbering = section.numbering;
    entry.number = numbers[i].number;
    entry.has_epigraph = section.epigraph.has_value();
    entry.has_design = !section.style.empty();
    for (const auto& [name, value] : section.style) entry.design_names.push_back(name);
    entry.kind_key = std::string(typeset::kind_group(section.kind));
    entry.blocks = section.blocks.size();
    entry.words = count_section_words(section);
    response.sections.push_back(std::move(entry));
  }
  return response;
}

}  // namespace marrowleaf::app
