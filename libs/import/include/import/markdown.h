// Pieces of the Markdown reader that other modules share: a text as characters and as words,
// the language guess, and the front-matter keys the reader knows.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marrowleaf::import {

// The Unicode scalar values of a UTF-8 text, in order.
std::vector<char32_t> decode_chars(std::string_view text);

// The maximal runs of characters that are not white space, in order (views into the text).
std::vector<std::string_view> split_words(std::string_view text);

// "en", "de" or nothing, from the common words among the first 3,000 words of the lines.
std::optional<std::string> guess_language(std::span<const std::string_view> lines);

enum class FrontMatterField { Title, Subtitle, Author, Lang, Publisher, Copyright, Dedication, Unknown };

// The field a front-matter key names (trimmed, ASCII case ignored).
FrontMatterField front_matter_key(std::string_view key);

}  // namespace marrowleaf::import
