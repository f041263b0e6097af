// The Unicode helpers of base that the importers use, gathered under one short namespace, and
// the one test they add (a blank text).
#pragma once

#include <string>
#include <string_view>

#include "base/unicode.h"

namespace marrowleaf::import::text {

using base::unicode::append_utf8;
using base::unicode::ascii_equal_ignoring_case;
using base::unicode::ascii_lower;
using base::unicode::decode_utf8;
using base::unicode::is_alphabetic;
using base::unicode::is_ascii_digit;
using base::unicode::is_letter_or_number;
using base::unicode::is_lower_case;
using base::unicode::is_number;
using base::unicode::is_upper_case;
using base::unicode::is_valid_utf8;
using base::unicode::is_white_space;
using base::unicode::lower_case;
using base::unicode::trim_end;
using base::unicode::trim_start;
using base::unicode::trim_white_space;
using base::unicode::Utf8Char;
using base::unicode::Utf8Chars;

// True when the text is empty or only white space.
bool is_blank(std::string_view text);

}  // namespace marrowleaf::import::text
