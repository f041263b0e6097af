#include "import/scrub.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "import/heading.h"
#include "import/line_tests.h"
#include "scrub/scrub_internal.h"
#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = kFnvBasis;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= kFnvPrime;
  }
  return h;
}

std::uint64_t finalise(std::uint64_t z) {
  z ^= z >> 30;
  z *= 0xbf58476d1ce4e5b9ULL;
  z ^= z >> 27;
  z *= 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return z;
}

std::uint64_t next(std::uint64_t& st) {
  st += 0x9E3779B97F4A7C15ULL;
  return finalise(st);
}

constexpr std::u32string_view kUmlauts = U"äöü";
constexpr std::u32string_view kVowels = U"aeiou";
constexpr std::u32string_view kCyrillicVowels = U"аеиоуыэюя";
constexpr std::u32string_view kCyrillicConsonants = U"бвгджзклмнпрстфхцчшщ";
constexpr std::u32string_view kGreekVowels = U"αεηιουω";
constexpr std::u32string_view kGreekConsonants = U"βγδζθκλμνξπρστ";
constexpr std::u32string_view kConsonants = U"bcdfghjklmnpqrstvwxz";

constexpr std::u32string_view kDiaeresisVowels = U"äëïöüÿ";
constexpr std::u32string_view kLatinVowels =
    U"aeiouàèìòùáéíóúâêîôûāēīōūąęįųãõåůăėőűøæœ";
constexpr std::u32string_view kCyrillicVowelLetters = U"аеёиоуыэюяіїєѣ";
constexpr std::u32string_view kGreekVowelLetters = U"αεηιουωάέήίόύώ";

bool table_has(std::u32string_view table, char32_t c) { return table.find(c) != std::u32string_view::npos; }

char32_t draw(std::uint64_t& st, std::u32string_view table, char32_t c) {
  std::uint64_t z = next(st);
  std::size_t n = table.size() - (table_has(table, c) ? 1 : 0);
  std::size_t pick = static_cast<std::size_t>(z % n);
  for (char32_t t : table) {
    if (t == c) continue;
    if (pick == 0) return t;
    --pick;
  }
  return table.front();
}

char32_t draw_range(std::uint64_t& st, char32_t first, std::uint64_t count, char32_t c) {
  char32_t r = first + static_cast<char32_t>(next(st) % count);
  return r == c ? c + 1 : r;
}

char32_t random_same_class(std::uint64_t& st, char32_t c) {
  if (table_has(kDiaeresisVowels, c)) return draw(st, kUmlauts, c);
  if (c == U'ß') return c;
  if (table_has(kLatinVowels, c)) return draw(st, kVowels, c);
  if (c >= 0x400 && c <= 0x52F) {
    return draw(st, table_has(kCyrillicVowelLetters, c) ? kCyrillicVowels : kCyrillicConsonants, c);
  }
  if ((c >= 0x370 && c <= 0x3FF) || (c >= 0x1F00 && c <= 0x1FFF)) {
    return draw(st, table_has(kGreekVowelLetters, c) ? kGreekVowels : kGreekConsonants, c);
  }
  if (c >= 0x3041 && c <= 0x3096) return draw_range(st, 0x3041, 85, c);
  if (c >= 0x30A1 && c <= 0x30FA) return draw_range(st, 0x30A1, 89, c);
  if (c >= 0x4E00 && c <= 0x9FFF) return draw_range(st, 0x4E00, 20991, c);
  if (c >= 0xAC00 && c <= 0xD7A3) return draw_range(st, 0xAC00, 11171, c);
  return draw(st, kConsonants, c);
}

const std::unordered_set<std::string_view>& language_words() {
  static const std::unordered_set<std::string_view> set{
      "of", "to", "he", "it", "is", "on", "at", "the", "and", "she", "you", "his", "her", "had",
      "not", "for", "but", "that", "with", "they", "er", "zu", "es", "der", "und", "das", "sie",
      "ich", "ist", "war", "den", "dem", "mit", "ein", "auf", "sich", "aber", "eine", "auch", "nicht"};
  return set;
}

constexpr std::array<std::string_view, 12> kOpeners{
    "für ", "fuer ", "for ", "to ", "in memory", "in memoriam", "in erinnerung", "in liebe",
    "gewidmet", "dedicated", "by ", "von "};

constexpr std::array<std::string_view, 21> kMonths{
    "january", "february", "march", "april", "may", "june", "july", "august", "september",
    "october", "november", "december", "januar", "jänner", "februar", "märz", "mai", "juni",
    "juli", "oktober", "dezember"};

constexpr std::array<std::string_view, 11> kNameParticles{"and", "und", "von", "van", "der", "den",
                                                          "de",  "du",  "la",  "le",  "zu"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

// Full lower-casing, without ICU for the usual ASCII word.
std::string lower_text(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return text::lower_case(text);
  }
  return text::ascii_lower(text);
}

std::string utf8(std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) text::append_utf8(out, c);
  return out;
}

bool is_special(std::string_view lower) {
  return keep_language_words(lower) || scrub::is_structure_word(lower) || is_line_opener_word(lower);
}

// A lower-cased character when its lower case is one character; İ and the like stay.
char32_t lower_char(char32_t c) {
  if (c == 0x130) return c;
  return base::unicode::simple_lower(c);
}

char32_t upper_char(char32_t c) {
  if (c == U'ß') return 0x1E9E;
  return base::unicode::simple_upper(c);
}

// Marks every occurrence of each phrase that stands alone (no letter right before it, nor
// right after it when it ends in a letter).
void mark_kept_phrases(const std::u32string& lower, std::size_t first_letter, std::vector<bool>& kept,
                       std::initializer_list<std::u32string_view> phrases, bool only_at_first_letter) {
  for (std::u32string_view phrase : phrases) {
    bool ends_in_letter = scrub::is_letter(phrase.back());
    for (std::size_t at = lower.find(phrase); at != std::u32string::npos; at = lower.find(phrase, at + 1)) {
      if (at > 0 && scrub::is_letter(lower[at - 1])) continue;
      std::size_t end = at + phrase.size();
      if (ends_in_letter && end < lower.size() && scrub::is_letter(lower[end])) continue;
      if (only_at_first_letter && at != first_letter) continue;
      for (std::size_t i = at; i < end; ++i) kept[i] = true;
    }
  }
}

struct Word {
  std::size_t start = 0;
  std::size_t end = 0;
};

struct LineFacts {
  bool dated_short = false;
  bool by_line = false;
  bool heading = false;
  std::size_t heading_limit = 4;
  bool end_mark = false;
};

std::u32string heading_text(std::u32string_view line, std::string_view mask) {
  std::u32string t;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (mask[i] != 0) continue;
    char32_t c = line[i];
    if (c == U'*' || c == U'_' || c == U'`') continue;
    t.push_back(c);
  }
  auto keeps = [](char32_t c) { return scrub::is_letter(c) || text::is_number(c); };
  std::size_t b = 0;
  std::size_t e = t.size();
  while (b < e && !keeps(t[b])) ++b;
  while (e > b && !keeps(t[e - 1])) --e;
  return t.substr(b, e - b);
}

class LineScrambler {
 public:
  LineScrambler(ScrubState& state, const ScrubOptions& options) : state_(state), options_(options) {
    at_start_ = options.at_start;
  }

  void line(std::u32string_view in, std::string_view mask, std::u32string& out) {
    std::size_t base = out.size();
    out.append(in);
    if (in.empty()) return;
    if (is_scene_break_line(utf8(in))) return;

    std::vector<Word> words;
    for (std::size_t i = 0; i < in.size();) {
      if (mask[i] == 0 && scrub::is_letter(in[i])) {
        std::size_t j = i + 1;
        while (j < in.size() && mask[j] == 0 && (scrub::is_letter(in[j]) || scrub::is_word_joiner(in[j]))) ++j;
        words.push_back({i, j});
        i = j;
      } else {
        ++i;
      }
    }

    LineFacts facts;
    std::uint64_t count = options_.use_given_count ? options_.given_count : words.size();
    bool has_digit = std::any_of(in.begin(), in.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
    facts.dated_short = count < 17 && has_digit;

    std::u32string lower(in.size(), 0);
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < in.size(); ++i) {
      lower[i] = lower_char(in[i]);
      if (!first && scrub::is_letter(in[i])) first = i;
    }
    std::size_t first_letter = first.value_or(0);

    std::vector<bool> kept(in.size(), false);
    mark_kept_phrases(lower, first_letter, kept, {U"www.", U"http://", U"https://"}, false);
    mark_kept_phrases(lower, first_letter, kept, {U"copyright"}, true);
    mark_kept_phrases(lower, first_letter, kept, {U"isbn", U"all rights reserved", U"alle rechte vorbehalten"},
                      false);
    if (facts.dated_short) {
      mark_kept_phrases(lower, first_letter, kept,
                        {U"words", U"wörter", U"worte", U"zeichen", U"characters", U"a.m.", U"p.m."}, false);
    }

    if (at_start_ && first) {
      std::u32string_view from = std::u32string_view(lower).substr(first_letter);
      for (std::string_view opener : kOpeners) {
        std::u32string o = scrub::decode(opener);
        if (!from.starts_with(o)) continue;
        for (std::size_t i = 0; i < o.size(); ++i) kept[first_letter + i] = true;
        facts.by_line = opener == "by " || opener == "von ";
        break;
      }
    }
    if (first) at_start_ = false;

    std::string heading = utf8(heading_text(in, mask));
    if (!options_.no_heading) {
      HeadingInfo info = classify_heading(heading);
      facts.heading = info.kind != model::SectionKind::Chapter || info.number.has_value();
      facts.heading_limit = info.number ? 2 : 4;
    }
    std::string heading_lower = lower_text(heading);
    facts.end_mark = is_end_mark(lower_words(heading_lower)) || heading_lower == "author" ||
                     heading_lower == "unknown" || heading_lower == "unbekannt";

    for (std::size_t i = 0; i < words.size(); ++i) {
      word(in, kept, words[i], i, facts, out, base);
    }
  }

 private:
  void word(std::u32string_view in, const std::vector<bool>& kept, const Word& w, std::size_t index,
            const LineFacts& facts, std::u32string& out, std::size_t base) {
    std::uint64_t old = state_.countdown;
    if (old > 0) state_.countdown = old - 1;
    for (std::size_t i = w.start; i < w.end; ++i) {
      if (kept[i]) return;
    }
    std::u32string letters;
    for (std::size_t i = w.start; i < w.end; ++i) {
      if (scrub::is_letter(in[i])) letters.push_back(in[i]);
    }
    std::string original = utf8(letters);
    std::string lw = lower_text(original);
    bool digit_before = false;
    for (std::size_t i = w.start; i > 0; --i) {
      char32_t c = in[i - 1];
      if (text::is_white_space(c)) continue;
      digit_before = c >= U'0' && c <= U'9';
      break;
    }
    if (old > 0 && keep_language_words(lw)) return;
    if (facts.heading && index < facts.heading_limit && scrub::is_structure_word(original)) return;
    if (facts.end_mark && scrub::is_structure_word(original)) return;
    if (facts.dated_short && (one_of(kMonths, lw) || (digit_before && (lw == "uhr" || lw == "h")))) return;
    if (facts.by_line && one_of(kNameParticles, lw)) return;

    const std::u32string& drawn = scrub::drawn_letters(state_, lw);
    std::size_t k = 0;
    for (std::size_t i = w.start; i < w.end && k < drawn.size(); ++i) {
      if (!scrub::is_letter(in[i])) continue;
      char32_t c = drawn[k++];
      if (text::is_upper_case(in[i])) c = upper_char(c);
      out[base + i] = c;
    }
  }

  ScrubState& state_;
  const ScrubOptions& options_;
  bool at_start_ = false;
};

}  // namespace

namespace scrub {

bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  return c >= 0xAA && text::is_alphabetic(c);
}

bool is_word_joiner(char32_t c) {
  return c == 0xAD || c == 0x2060 || c == 0xFEFF || (c >= 0x200B && c <= 0x200D) ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F);
}

std::u32string decode(std::string_view utf8_text) {
  std::u32string out;
  out.reserve(utf8_text.size());
  for (text::Utf8Char c : text::Utf8Chars(utf8_text)) out.push_back(c.code_point);
  return out;
}

bool is_structure_word(std::string_view word) {
  std::string lw = lower_text(word);
  return import::is_structure_word(lw) || parse_number_word(word).has_value() ||
         parse_german_ordinal(lw).has_value();
}

std::u32string draw_word(std::uint64_t seed, std::string_view lw, std::u32string_view source) {
  bool source_special = is_special(lw);
  std::uint64_t base = finalise(seed ^ fnv1a(lw));
  std::u32string drawn;
  for (std::uint64_t attempt = 0; attempt <= 64; ++attempt) {
    std::uint64_t st = base ^ attempt;
    drawn.clear();
    for (char32_t c : source) drawn.push_back(random_same_class(st, c));
    if (attempt == 64 || source_special || !is_special(utf8(drawn))) break;
  }
  return drawn;
}

const std::u32string& drawn_letters(ScrubState& state, const std::string& lw) {
  auto found = state.drawn.find(lw);
  if (found != state.drawn.end()) return found->second;
  return state.drawn.emplace(lw, draw_word(state.seed, lw, decode(lw))).first->second;
}

}  // namespace scrub

std::uint64_t scrub_seed(std::string_view bytes) { return finalise(fnv1a(bytes)); }

bool keep_language_words(std::string_view lower_word) { return language_words().count(lower_word) != 0; }

std::u32string scramble_words(ScrubState& state, std::u32string_view text, std::string_view mask,
                              const ScrubOptions& options) {
  std::u32string out;
  out.reserve(text.size());
  LineScrambler scrambler(state, options);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(U'\n', start);
    if (end == std::u32string_view::npos) end = text.size();
    scrambler.line(text.substr(start, end - start), mask.substr(start, end - start), out);
    if (end == text.size()) break;
    out.push_back(U'\n');
    start = end + 1;
  }
  return out;
}

std::u32string scramble_target(ScrubState& state, std::u32string_view target) {
  std::string mask(target.size(), '\0');
  // The scheme: letters, digits, "+", "-", "." before the first ":" at the start.
  std::size_t colon = target.find(U':');
  if (colon != std::u32string_view::npos && colon > 0) {
    bool scheme = true;
    for (std::size_t i = 0; i < colon; ++i) {
      char32_t c = target[i];
      bool ok = (c < 0x80 && scrub::is_letter(c)) || (i > 0 && ((c >= U'0' && c <= U'9') || c == U'+' ||
                                                                 c == U'-' || c == U'.'));
      if (!ok) scheme = false;
    }
    if (scheme) std::fill(mask.begin(), mask.begin() + static_cast<std::ptrdiff_t>(colon + 1), '\1');
  }
  auto hex = [](char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'); };
  for (std::size_t i = 0; i + 2 < target.size(); ++i) {
    if (target[i] == U'%' && hex(target[i + 1]) && hex(target[i + 2])) {
      mask[i] = mask[i + 1] = mask[i + 2] = '\1';
    }
  }
  std::u32string out;
  out.reserve(target.size());
  // Every letter is scrambled: kept phrases, months and headings mean nothing in an address, so
  // each letter run goes through the drawing alone.
  for (std::size_t i = 0; i < target.size();) {
    if (mask[i] != 0 || !scrub::is_letter(target[i])) {
      out.push_back(target[i++]);
      continue;
    }
    std::size_t j = i;
    std::u32string letters;
    while (j < target.size() && mask[j] == 0 && scrub::is_letter(target[j])) letters.push_back(target[j++]);
    std::string lw = lower_text(utf8(letters));
    const std::u32string& drawn = scrub::drawn_letters(state, lw);
    for (std::size_t k = 0; k < letters.size(); ++k) {
      char32_t c = k < drawn.size() ? drawn[k] : letters[k];
      if (text::is_upper_case(letters[k])) c = upper_char(c);
      out.push_back(c);
    }
    i = j;
  }
  return out;
}

}  // namespace marrowleaf::import
