// Helpers of the generation tests: small books with design values, their writer context, and
// inline runs and blocks written briefly.
#pragma once

#include <string>
#include <vector>

#include "model/book.h"
#include "model/json.h"
#include "typeset/main_file.h"
#include "support/book_builder.h"

namespace marrowleaf::typeset::testing {

model::Book book_with(const std::string& lang, model::json::Object params = {});
// The context of the book's first pass (its design resolved, no retailer, no page-end words).
MainWriter context_of(const model::Book& book, std::vector<PageEndWord> endings = {});

model::Inline emph(std::vector<model::Inline> content);

// What the writer appends for these runs (fresh quotation state); the output is cleared first.
std::string inline_markup(MainWriter& writer, const std::vector<model::Inline>& runs);
// What write_block appends for the blocks in order; the output and the previous block's
// states are cleared first.
std::string block_markup(MainWriter& writer, const std::vector<model::Block>& blocks);

}  // namespace marrowleaf::typeset::testing
