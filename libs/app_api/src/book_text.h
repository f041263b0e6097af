// The book's compact JSON text, or none when the book cannot be written (nested too deeply).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "model/book.h"
#include "model/project.h"

namespace marrowleaf::app {

std::optional<std::string> compact_book_text(const model::Book& book);
// Non-overlapping occurrences of the id between double quotes in the text.
std::size_t count_quoted(std::string_view text, std::string_view id);
// For each picture, whether its id occurs between double quotes in the text; one pass over the
// text whatever the number of pictures (ids hold no double quote).
std::vector<bool> quoted_ids(std::string_view text, const std::vector<model::Asset>& pictures);

}  // namespace marrowleaf::app
