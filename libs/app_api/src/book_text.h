// The book's compact JSON text, or none when the book cannot be written (nested too deeply).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/book.h"

namespace marrowleaf::app {

std::optional<std::string> compact_book_text(const model::Book& book);
// Non-overlapping occurrences of the id between double quotes in the text.
std::size_t count_quoted(std::string_view text, std::string_view id);

}  // namespace marrowleaf::app
