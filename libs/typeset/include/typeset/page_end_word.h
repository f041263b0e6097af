// A word broken by hyphenation at the foot of a page: the end of the page's last line (the
// word's letters and some characters before them) and the number of the word's letters. Later
// passes keep such words whole.
#pragma once

#include <cstdint>
#include <string>

namespace marrowleaf::typeset {

struct PageEndWord {
  std::string context;
  std::uint64_t letters = 0;
  bool operator==(const PageEndWord&) const = default;
};

}  // namespace marrowleaf::typeset
