// Emergency line breaks (inside the generation code only): a stretch of text that offers the
// engine no break for longer than any line (a word of thousands of letters, a paragraph joined
// by no-break spaces) would run off the page, since the engine sets what it cannot break whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrowleaf::typeset {

// A run of more characters than this without a break opportunity gets breaks put in.
inline constexpr std::uint64_t kLongestUnbroken = 64;

// Whether the text holds a run of more than kLongestUnbroken characters without a break.
bool has_long_run(std::string_view text);

// The text with U+200B ZERO WIDTH SPACE put in where a run of more than kLongestUnbroken
// characters offers no break: after each no-break space in it and, in a stretch between them
// still longer than that, after every few characters. None when the text needs none.
// `longest` is raised to the characters of the longest run given breaks.
std::optional<std::string> emergency_breaks(std::string_view text, std::uint64_t& longest);

}  // namespace marrowleaf::typeset
