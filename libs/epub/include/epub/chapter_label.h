// The label of a numbered chapter: the chapter word with digits or words (German ordinals),
// digits alone, roman numerals, or none; and the label of a numbered part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "epub/records.h"

namespace marrowleaf::epub {

// Label styles: 0 word, 1 spelled, 2 number, 3 roman, 4 none (any other value reads as word).
std::optional<std::string> chapter_label_text(std::uint8_t style, std::uint32_t number,
                                              const EpubLabels& labels,
                                              std::string_view primary_language,
                                              bool title_absent);

// A part's label as print sets it: with the spelled style the part word and the number in words
// ("Part Two", "Zweiter Teil"; digits outside 1 to 999), with every other style the part word
// and the number in roman numerals ("Part II"; digits outside 1 to 3999).
std::string part_label_text(std::uint8_t style, std::uint32_t number, const EpubLabels& labels,
                            std::string_view primary_language);

}  // namespace marrowleaf::epub
