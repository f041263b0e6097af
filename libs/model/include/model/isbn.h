// ISBN check of a book's metadata: a typed ISBN-10 or ISBN-13 reduced to its characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marrowleaf::model {

// The ISBN as 10 characters (9 digits and a digit or "X") or 13 digits, without separators;
// none when the text is not a valid ISBN (wrong shape or wrong check digit).
std::optional<std::string> normalize_isbn(std::string_view text);

}  // namespace marrowleaf::model
