// Hyphenation by the engine's patterns, through the binding.
#include "typeset/hyphenation.h"

#include "vellar_engine.h"

namespace marrowleaf::typeset {

// Only two lower-case ASCII letters reach the engine, so "EN" and "en-US" give nothing. The engine
// gets a pointer without a length, hence the size check first.
std::optional<PatternLang> pattern_language(std::string_view code) {
  if (code.size() != 2) return std::nullopt;
  for (char c : code) {
    if (c < 'a' || c > 'z') return std::nullopt;
  }
  std::size_t left = 0, right = 0;
  if (!vellar_hyphenation_lang(code.data(), &left, &right)) return std::nullopt;
  return PatternLang{std::string(code), left, right};
}

std::vector<std::size_t> syllable_breaks(const PatternLang& lang, std::string_view word) {
  std::vector<std::size_t> breaks(16);
  std::size_t count = vellar_hyphenate(lang.code.data(), word.data(), word.size(), breaks.data(), breaks.size());
  // A count above the buffer's size is taken as the room needed: 20 breaks cause a second call
  // with 20 slots. The closing minimum keeps the resize within what was allocated.
  if (count > breaks.size()) {
    breaks.resize(count);
    count = vellar_hyphenate(lang.code.data(), word.data(), word.size(), breaks.data(), breaks.size());
  }
  breaks.resize(std::min(count, breaks.size()));
  return breaks;
}

}  // namespace marrowleaf::typeset
