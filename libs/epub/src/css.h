// The e-book's style sheet: the fixed rules, the fonts, the theme's sheet, the design values and
// the rules for what the documents used.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "epub/records.h"

namespace marrowleaf::epub {

std::string write_book_css(const EpubOptions& options, const StyleRegistry& styles,
                           const std::vector<const EpubFont*>& fonts, bool redacted_used);

// Comments removed (strings respected), trailing white space cut, blank lines normalised.
std::string tidy_css(std::string_view text);
std::string accent_rules(std::string_view css_class, std::string_view colour, bool subheadings);
std::optional<std::string> scope_paragraph_selector(std::string_view selector, std::string_view css_class);
// Hundredths as the shortest decimal: 120 gives "1.2", 100 gives "1".
std::string hundredths(unsigned value);
// The lighter colour for dark mode when the accent has too little contrast against black.
std::optional<std::string> dark_mode_colour(std::string_view colour);

}  // namespace marrowleaf::epub
