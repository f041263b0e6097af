// Fuzz target of the inline writer: JSON bytes read as inline runs are written in every
// hyphenation mode (off, own, automatic, strict, wrapped, with protected page-end words by text
// and, as a marked paragraph, by place); the markup is valid UTF-8 with every literal closed and
// every bracket balanced.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "generate/blocks.h"
#include "markup_check.h"
#include "model/book_json.h"
#include "model/json_text.h"
#include "typeset/inline_markup.h"

using namespace marrowleaf;
using namespace marrowleaf::typeset;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto value = model::json::parse(bytes);
  if (!value) return 0;
  auto runs = model::read_inlines(*value);
  if (!runs) return 0;
  for (int mode = 0; mode < 7; ++mode) {
    MainWriter w;
    w.lang = mode % 2 ? "de" : "en";
    w.quote_style = mode % 2 ? model::kQuotesGerman : model::kQuotesDefault;
    w.hyphenation_mode = mode == 0 ? HyphenationMode::Off : mode == 1 ? HyphenationMode::Own : HyphenationMode::Automatic;
    if (mode >= 2) {
      w.wrap_hyphen_lang = pattern_language(w.lang);
      w.hyphen_left = w.hyphen_left_min = 2 + mode % 3;
      w.hyphen_right = w.hyphen_right_min = 3;
      if (mode >= 3) w.strict_hyphen_lang = w.wrap_hyphen_lang;
      if (mode >= 4) w.in_wrapped_text = true;
      if (mode == 5) w.protected_endings = {{"the hyph", 4}, {"\xC3\xA4" "b", 1}, {"", 3}};
    }
    if (mode == 6) {
      w.paragraph_marks = true;
      w.in_wrapped_text = false;
      w.current_block = BlockPlace{0, 0};
      w.protected_endings = {{"the hyph", 4, WordPlace{0, 3, 40}}, {"\xC3\xA4" "b", 1, WordPlace{0, 0, 0}},
                             {"ab", 2, WordPlace{1, 9, 3}}};
      write_block(w, model::Block::Paragraph{*runs});
      write_block(w, model::Block::Paragraph{*runs});
    } else {
      model::QuoteState state;
      write_inlines(w, *runs, state);
    }
    fuzz::check_markup(w.out);
    fuzz::check(w.container_depth == 0 && w.list_depth == 0);
  }
  return 0;
}
