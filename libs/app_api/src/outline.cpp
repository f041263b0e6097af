// The outline and the word count.
#include "app_api/outline.h"

#include "base/unicode.h"
#include "model/table.h"
#include "typeset/scopes.h"

namespace marrowleaf::app {

namespace {

// Counts words across runs as over their joined plain text: a word split between two runs
// counts once; footnotes are left out and a line break separates like a space.
struct WordCounter {
  std::uint64_t words = 0;
  // This outlives a single run, which is what joins words over run borders. With the runs "mar"
  // and bold "row leaf", the first leaves it true, "row" adds nothing and "leaf" brings the count
  // to 2.
  bool in_word = false;

  void text(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      const unsigned char b = static_cast<unsigned char>(s[i]);
      bool space;
      // ASCII is settled here without decoding; 0x09 to 0x0d are tab, line feed, vertical tab,
      // form feed and carriage return.
      if (b < 0x80) {
        space = b == ' ' || (b >= 0x09 && b <= 0x0d);
        ++i;
      } else {
        const auto c = base::unicode::decode_utf8(s, i);
        space = base::unicode::is_white_space(c.code_point);
        // Steps over the whole sequence, so its later bytes are not judged as characters of their
        // own.
        i += c.length;
      }
      if (space) {
        in_word = false;
      } else if (!in_word) {
        in_word = true;
        ++words;
      }
    }
  }

  void runs(const std::vector<model::Inline>& inlines) {
    using I = model::Inline;
    for (const auto& run : inlines) {
      if (const auto* t = run.get_if<I::Text>()) {
        text(t->text);
      } else if (run.is<I::LineBreak>()) {
        in_word = false;
      } else if (const auto* l = run.get_if<I::Link>()) {
        // The same counter goes into the link, so letters touching the link on either side still
        // belong to one word.
        runs(l->content);
      } else if (!run.is<I::Footnote>()) {
        // Any remaining kind of run that has a content member is entered; a kind without one adds
        // nothing and ends no word.
        std::visit(
            [&](const auto& styled) {
              if constexpr (requires { styled.content; }) runs(styled.content);
            },
            run.value);
      }
    }
  }
};

}  // namespace

// Each call starts with a fresh counter, so the last word of one paragraph never merges with the
// first of the next.
std::uint64_t count_inline_words(const std::vector<model::Inline>& inlines) {
  WordCounter counter;
  counter.runs(inlines);
  return counter.words;
}

// Takes the running total and returns it increased, so nested calls must assign the result, not
// add it. From 10, a quote with paragraphs of 3 and 4 words gives 13, then 17.
std::uint64_t count_words(std::uint64_t total, const model::Block& block) {
  using B = model::Block;
  if (const auto* p = block.get_if<B::Paragraph>()) return total + count_inline_words(p->content);
  if (const auto* h = block.get_if<B::Heading>()) return total + count_inline_words(h->content);
  if (const auto* q = block.get_if<B::BlockQuote>()) {
    for (const auto& inner : q->blocks) total = count_words(total, inner);
    return total;
  }
  if (const auto* v = block.get_if<B::Verse>()) {
    // Each verse line is counted by itself, so the line border separates words even with no space
    // there.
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
    // Fragments of one cell are counted separately too, so words at their borders stay apart.
    for (const auto& cell : grid.cells)
      for (const auto* fragment : cell.fragments) total += count_inline_words(*fragment);
    return total;
  }
  return total;  // scene break, page break
}

// Covers the blocks only; get_outline reports the words of an epigraph in a field of their own.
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
  // The three lists are read with one index, so the shortest sets the length and any surplus
  // entries are left out.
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
    if (section.epigraph) {
      entry.epigraph_words = count_inline_words(section.epigraph->text);
      // The attribution is plain text, so it is wrapped in one Text run to be counted by the same
      // rules. An epigraph of 12 words with a two-word attribution gives 14.
      if (section.epigraph->attribution)
        entry.epigraph_words += count_inline_words({model::Inline(model::Inline::Text{*section.epigraph->attribution})});
    }
    response.sections.push_back(std::move(entry));
  }
  return response;
}

}  // namespace marrowleaf::app
