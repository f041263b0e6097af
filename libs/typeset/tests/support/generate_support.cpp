// Helpers of the generation tests.
#include "support/generate_support.h"

#include "generate/blocks.h"
#include "typeset/design.h"
#include "typeset/inline_markup.h"
#include "typeset/scopes.h"

namespace marrowleaf::typeset::testing {

model::Book book_with(const std::string& lang, model::json::Object params) {
  model::Book book;
  book.metadata.title = "T";
  book.metadata.lang = lang;
  book.style.params = std::move(params);
  return book;
}

MainWriter context_of(const model::Book& book, std::vector<PageEndWord> endings) {
  auto design = resolve_design(book.style);
  if (!design) return MainWriter{};
  const SectionParams sections = resolve_section_params(book, *design);
  MainWriter w = main_writer(book, design->values, sections, PageSetup{}, std::nullopt, endings);
  // The markup tests compare paragraphs without their page-end marks and notes without their
  // keys; the marks' and keys' own tests switch them on.
  w.paragraph_marks = false;
  w.note_keys = false;
  return w;
}

model::Inline emph(std::vector<model::Inline> content) { return model::Inline::Emphasis{std::move(content)}; }

std::string inline_markup(MainWriter& writer, const std::vector<model::Inline>& runs) {
  writer.out.clear();
  model::QuoteState state;
  write_inlines(writer, runs, state);
  return writer.out;
}

std::string block_markup(MainWriter& writer, const std::vector<model::Block>& blocks) {
  writer.out.clear();
  writer.follows_display = false;
  writer.after_centred = false;
  for (const auto& b : blocks) write_block(writer, b);
  return writer.out;
}

}  // namespace marrowleaf::typeset::testing
