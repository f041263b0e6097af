// Small helpers over inline runs and texts shared by the generation code.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "model/inline.h"

namespace marrowleaf::typeset::gen {

// Characters (Unicode scalar values) of a UTF-8 text.
inline std::uint64_t char_count(std::string_view text) {
  std::uint64_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The nested runs of a styled run or link; nullptr for text, footnote and line break.
inline const std::vector<model::Inline>* children_of(const model::Inline& run) {
  return std::visit(
      [](const auto& v) -> const std::vector<model::Inline>* {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, model::Inline::Text> || std::is_same_v<T, model::Inline::Footnote> ||
                      std::is_same_v<T, model::Inline::LineBreak>) {
          return nullptr;
        } else {
          return &v.content;
        }
      },
      run.value);
}

}  // namespace marrowleaf::typeset::gen
