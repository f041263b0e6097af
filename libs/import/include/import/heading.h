// Heading words in English and German: which section kind a heading opens, its number and its
// remaining title; number words, German ordinals and Roman numerals; typed scene-break lines;
// and the word sets that anonymised copies keep readable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/section.h"

namespace marrowleaf::import {

struct HeadingInfo {
  std::optional<std::string> title;
  std::optional<std::uint32_t> number;
  model::SectionKind kind = model::SectionKind::Chapter;
  bool operator==(const HeadingInfo&) const = default;
};

// Never fails: a heading that matches nothing is a chapter titled with its text.
HeadingInfo classify_heading(std::string_view heading);

// 1-3 ASCII digits, a Roman numeral, or an English or German number word up to 99.
std::optional<std::uint32_t> parse_number_word(std::string_view word);
// "erste" .. "zwanzigste" with the endings -e, -er, -es; the word is already lower-cased.
std::optional<std::uint32_t> parse_german_ordinal(std::string_view word);
// Canonical Roman numerals of C, L, X, V and I, all upper or all lower case.
std::optional<std::uint32_t> parse_roman(std::string_view text);

// The part before the first ",", ".", ":", en dash or em dash, and the rest from there on.
std::pair<std::string_view, std::string_view> split_number_token(std::string_view word);
// The title left after a label's number: tail and remainder joined, leading punctuation removed.
std::optional<std::string> chapter_title(std::string_view tail, std::optional<std::string_view> rest);

// The text lower-cased and split at white space.
std::vector<std::string> lower_words(std::string_view text);

// A typed scene break such as "* * *", "#", "⁂" or "x x x"; white space around it is allowed.
bool is_scene_break_line(std::string_view line);

// Exact membership in the dedication and by-line opener words (für, for, in, memory, by, von...).
bool is_line_opener_word(std::string_view word);
// Exact membership in the words that steer structure detection (labels, numbers, months...).
bool is_structure_word(std::string_view word);

}  // namespace marrowleaf::import
