// Typst literals of texts, numbers and design values, the equality of two design values, and
// the word ranges and soft-hyphen insertion that the main file's own hyphenation uses. Every
// function here is pure and cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "typeset/params.h"

namespace marrowleaf::typeset {

// A Typst string literal: tab as a space, line feed as \n, carriage return dropped, quote and
// backslash escaped, soft hyphen as \u{ad}; everything else copied.
std::string typst_string(std::string_view text);
// Appends the literal to `out` (no allocation of its own).
void append_typst_string(std::string& out, std::string_view text);

// read("/assets/NAME", encoding: none): the picture's raw bytes through the file world.
std::string picture_read(std::string_view name);

// "()", "(x,)", "(a, b)".
std::string typst_array(const std::vector<std::string>& items);

// Shortest round-trip digits, never an exponent, no fraction on whole numbers (12, 0.5, 1e20 as
// twenty-one digits).
std::string plain_number(double value);
// Shortest round-trip digits with ".0" on whole numbers, and an exponent from 1e16 up and below
// 1e-4 (5e-5, 1e16, -2e-7).
std::string float_number(double value);
// Decimal digits, "-" in front of negative values (the most negative value included).
std::string integer_text(std::int64_t value);

// The Typst literal of a design value, as params.typ and the section styles write it.
std::string typst_value(const ParamValue& value);

// Word ranges: maximal runs of letters (ASCII letters, Alphabetic characters from U+00AA up);
// a soft hyphen continues a word but never starts one. Byte offsets, end exclusive.
using ByteRange = std::pair<std::size_t, std::size_t>;
std::vector<ByteRange> word_ranges(std::string_view text);

// `piece` starts at byte `base` of a longer text; a soft hyphen is put before every character
// whose offset in that text is listed. Offsets on no character start are ignored.
std::string insert_soft_hyphens(std::string_view piece, std::size_t base,
                                const std::vector<std::size_t>& offsets);

}  // namespace marrowleaf::typeset
