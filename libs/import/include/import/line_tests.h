// Small tests on one line of text shared by the manuscript readers and the scrambler: does a
// paragraph open a dedication, does a line begin with a dash (an attribution), is it an end mark.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowleaf::import {

// The lower-cased text begins with "for ", "to ", "für ", "fuer ", "in memory", "in memoriam",
// "in erinnerung", "in liebe", "gewidmet" or "dedicated".
bool is_dedication_line(std::string_view text);

// After a leading run of "-", en dash, em dash or horizontal bar: the rest, trimmed, when not
// empty (a view into the text).
std::optional<std::string_view> starts_with_dash(std::string_view text);

// "end", "fin", "finis", "ende", "the end" or "das ende" as already lower-cased words.
bool is_end_mark(const std::vector<std::string>& words);

}  // namespace marrowleaf::import
