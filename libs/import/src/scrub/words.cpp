/*
 * Swaps the letters of words for other letters of a similar kind, so that a text keeps its length,
 * letter case, digits, punctuation and line breaks while chosen words and phrases stay readable.
 * scramble_words_into splits the text into lines, and LineScrambler finds each line's words,
 * settles facts about the line and then keeps or redraws word by word. The new letters depend only
 * on the seed and the lower-cased word, and ScrubState holds them in a DrawnWords table, so a
 * repeated word gets the same replacement. ScrubState also carries a countdown from line to line,
 * so lines must be passed in reading order. scramble_target treats link targets apart: it shares
 * the drawn words but applies none of the rules for lines.
 */
#include "import/scrub.h"

#include <algorithm>
#include <array>
#include <span>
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

// The cast to unsigned char matters: a plain char may be signed, and a byte from 0x80 up would
// then flip the high bits of h as well. LineScrambler::word_letters repeats this loop inline, so
// the two must change together.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = kFnvBasis;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= kFnvPrime;
  }
  return h;
}

// Each step can be undone, so two different inputs cannot give the same result. It spreads a small
// difference, such as one bit of the seed or of an attempt number, over the whole value.
std::uint64_t finalise(std::uint64_t z) {
  z ^= z >> 30;
  z *= 0xbf58476d1ce4e5b9ULL;
  z ^= z >> 27;
  z *= 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return z;
}

// Advances the caller's state, so calls in a row give a series that the starting value fixes
// completely.
std::uint64_t next(std::uint64_t& st) {
  st += 0x9E3779B97F4A7C15ULL;
  return finalise(st);
}

// The tables that replacements are drawn from. They hold lower-case letters only, because the case
// of the source is put back afterwards with upper_char.
constexpr std::u32string_view kUmlauts = U"äöü";
constexpr std::u32string_view kVowels = U"aeiou";
constexpr std::u32string_view kCyrillicVowels = U"аеиоуыэюя";
constexpr std::u32string_view kCyrillicConsonants = U"бвгджзклмнпрстфхцчшщ";
constexpr std::u32string_view kGreekVowels = U"αεηιουω";
constexpr std::u32string_view kGreekConsonants = U"βγδζθκλμνξπρστ";
constexpr std::u32string_view kConsonants = U"bcdfghjklmnpqrstvwxz";

// These tables only sort a source letter into a class and are wider than the ones drawn from: é is
// found in kLatinVowels but replaced from kVowels, so it loses its accent.
constexpr std::u32string_view kDiaeresisVowels = U"äëïöüÿ";
constexpr std::u32string_view kLatinVowels =
    U"aeiouàèìòùáéíóúâêîôûāēīōūąęįųãõåůăėőűøæœ";
constexpr std::u32string_view kCyrillicVowelLetters = U"аеёиоуыэюяіїєѣ";
constexpr std::u32string_view kGreekVowelLetters = U"αεηιουωάέήίόύώ";

bool table_has(std::u32string_view table, char32_t c) { return table.find(c) != std::u32string_view::npos; }

// Picks a letter of the table other than c. When c is in the table it is left out of the count and
// skipped in the walk: for c = e in "aeiou", n is 4, and pick 1 passes a, skips e and returns i.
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

// Draws from first to first + count - 1 and moves one up when that hits c. The callers therefore
// pass one less than the size of their range: 0x3041 to 0x3096 holds 86 characters and count is
// 85, so even c + 1 ends at 0x3096 at the latest.
char32_t draw_range(std::uint64_t& st, char32_t first, std::uint64_t count, char32_t c) {
  char32_t r = first + static_cast<char32_t>(next(st) % count);
  return r == c ? c + 1 : r;
}

// Expects a lower-case letter, since the tables hold no capitals. The order of the tests decides
// the class: ä, ë, ï, ö, ü and ÿ become umlauts before the other Latin vowels are looked at, and
// what matches nothing, y and ñ among them, becomes a Latin consonant. ß is returned as it is and
// takes no step of the random series.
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

// Compared as plain prefixes of the line's first letters onward. The trailing space in "for " or
// "to " is what keeps "forest" or "today" from matching; the entries without one also match when
// more letters follow.
constexpr std::array<std::string_view, 12> kOpeners{
    "für ", "fuer ", "for ", "to ", "in memory", "in memoriam", "in erinnerung", "in liebe",
    "gewidmet", "dedicated", "by ", "von "};

// Lower-case, as they are compared with the lower-cased word. They count only in a dated short
// line, so "may" or "march" in an ordinary sentence gets no protection from this list.
constexpr std::array<std::string_view, 21> kMonths{
    "january", "february", "march", "april", "may", "june", "july", "august", "september",
    "october", "november", "december", "januar", "jänner", "februar", "märz", "mai", "juni",
    "juli", "oktober", "dezember"};

// Stay only in a line at the start that opens with "by " or "von ", where they stand between
// names.
constexpr std::array<std::string_view, 11> kNameParticles{"and", "und", "von", "van", "der", "den",
                                                          "de",  "du",  "la",  "le",  "zu"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

// Full lower-casing, without ICU for the usual ASCII word.
std::string lower_text(std::string_view text) {
  // One byte outside ASCII sends the whole text through the full mapping, because lower-casing
  // there can depend on more than a single byte.
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return text::lower_case(text);
  }
  return text::ascii_lower(text);
}

std::string utf8(std::u32string_view chars) {
  std::string out;
  scrub::append_encoded(out, chars);
  return out;
}

// True for a word that some rule might keep or read as structure. The drawing avoids producing
// such words by chance. The argument must already be lower-cased.
bool is_special(std::string_view lower) {
  return keep_language_words(lower) || scrub::is_structure_word(lower) || is_line_opener_word(lower);
}

// A lower-cased character when its lower case is one character; İ and the like stay.
char32_t lower_char(char32_t c) {
  if (c == 0x130) return c;
  return base::unicode::simple_lower(c);
}

// ß gets the single capital U+1E9E, not the usual "SS", so that one character stays one character.
char32_t upper_char(char32_t c) {
  if (c == U'ß') return 0x1E9E;
  return base::unicode::simple_upper(c);
}

constexpr bool is_ascii_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }

bool upper_letter(char32_t c) { return c < 0x80 ? is_ascii_upper(c) : text::is_upper_case(c); }

// The kept phrases, each with the list it belongs to: 0 anywhere, 1 only at the line's first
// letter, 2 anywhere but only in a dated short line; grouped by their first character.
struct KeptPhrase {
  std::u32string_view text;
  int where;
};
// The phrases must be written in lower case, since holds_lowered lower-cases only the line. A
// phrase with a new first character also needs a case in phrases_from and, if that character is
// ASCII, an entry in the test for kAsciiPhraseStart; otherwise it is not looked for.
constexpr KeptPhrase kPhrasesW[] = {{U"www.", 0}, {U"words", 2}, {U"wörter", 2}, {U"worte", 2}};
constexpr KeptPhrase kPhrasesH[] = {{U"http://", 0}, {U"https://", 0}};
constexpr KeptPhrase kPhrasesC[] = {{U"copyright", 1}, {U"characters", 2}};
constexpr KeptPhrase kPhrasesI[] = {{U"isbn", 0}};
constexpr KeptPhrase kPhrasesA[] = {{U"all rights reserved", 0}, {U"alle rechte vorbehalten", 0}, {U"a.m.", 2}};
constexpr KeptPhrase kPhrasesZ[] = {{U"zeichen", 2}};
constexpr KeptPhrase kPhrasesP[] = {{U"p.m.", 2}};

std::span<const KeptPhrase> phrases_from(char32_t c) {
  switch (c) {
    case U'w': return kPhrasesW;
    case U'h': return kPhrasesH;
    case U'c': return kPhrasesC;
    case U'i': return kPhrasesI;
    case U'a': return kPhrasesA;
    case U'z': return kPhrasesZ;
    case U'p': return kPhrasesP;
    default: return {};
  }
}

// What the line's first walk asks of an ASCII character.
constexpr unsigned char kAsciiLetter = 1;
constexpr unsigned char kAsciiDigit = 2;
constexpr unsigned char kAsciiPhraseStart = 4;  // lower-cased, it begins a kept phrase

// Built at compile time, so the walk over a line answers three questions about an ASCII character
// with one look-up.
constexpr std::array<unsigned char, 128> kAsciiClasses = [] {
  std::array<unsigned char, 128> classes{};
  for (char32_t c = 0; c < 128; ++c) {
    char32_t lower = is_ascii_upper(c) ? c + 32 : c;
    if ((lower >= U'a' && lower <= U'z')) classes[c] |= kAsciiLetter;
    if (c >= U'0' && c <= U'9') classes[c] |= kAsciiDigit;
    if (lower == U'w' || lower == U'h' || lower == U'c' || lower == U'i' || lower == U'a' || lower == U'z' ||
        lower == U'p') {
      classes[c] |= kAsciiPhraseStart;
    }
  }
  return classes;
}();

// A character lower-cased on its own.
char32_t lowered(char32_t c) { return c < 0x80 ? (is_ascii_upper(c) ? c + 32 : c) : lower_char(c); }

// The line, lower-cased character by character, holds `phrase` at `at`.
bool holds_lowered(std::u32string_view line, std::size_t at, std::u32string_view phrase) {
  // The subtraction needs at to be no greater than the line's size, or it would wrap round. Both
  // callers pass the position of a character in the line.
  if (line.size() - at < phrase.size()) return false;
  for (std::size_t k = 0; k < phrase.size(); ++k) {
    if (lowered(line[at + k]) != phrase[k]) return false;
  }
  return true;
}

// Marks every occurrence of each phrase that stands alone (no letter right before it, nor
// right after it when it ends in a letter). `candidates`: the places where a phrase's first
// character follows no letter, found in the line's first walk.
void mark_kept_phrases(std::u32string_view line, const std::vector<std::size_t>& candidates,
                       std::size_t first_letter, bool dated_short,
                       std::vector<std::pair<std::size_t, std::size_t>>& kept) {
  for (std::size_t at : candidates) {
    for (const KeptPhrase& phrase : phrases_from(lowered(line[at]))) {
      if (phrase.where == 2 && !dated_short) continue;
      if (phrase.where == 1 && at != first_letter) continue;
      if (!holds_lowered(line, at, phrase.text)) continue;
      std::size_t end = at + phrase.text.size();
      if (scrub::is_letter(phrase.text.back()) && end < line.size() && scrub::is_letter(lowered(line[end]))) continue;
      kept.emplace_back(at, end);
    }
  }
}

// Decoded once, on first use, and in the order of kOpeners, because the caller uses one index for
// both lists.
const std::array<std::u32string, 12>& openers_u32() {
  static const std::array<std::u32string, 12> openers = [] {
    std::array<std::u32string, 12> out;
    for (std::size_t i = 0; i < kOpeners.size(); ++i) out[i] = scrub::decode(kOpeners[i]);
    return out;
  }();
  return openers;
}

// A half-open range of positions in the line. It begins at a letter and may hold word joiners such
// as a soft hyphen further on.
struct Word {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Settled once for each line before its first word is handled. heading_limit is the number of
// leading words among which a heading may keep its structure words.
struct LineFacts {
  bool dated_short = false;
  bool by_line = false;
  bool heading = false;
  std::size_t heading_limit = 4;
  bool end_mark = false;
};

// Drops masked characters and the marks *, _ and `, then trims both ends down to a letter or
// number. "**Chapter 3:**" first becomes "Chapter 3:" and then "Chapter 3". What stands in the
// middle, punctuation included, is left alone.
std::u32string heading_text(std::u32string_view line, std::string_view mask) {
  std::u32string t;
  t.reserve(line.size());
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

// The heading text (below) has more than `limit` runs of characters other than white space;
// found without making the text, stopping at the run past the limit.
bool heading_has_more_words_than(std::u32string_view line, std::string_view mask, std::size_t limit) {
  // Must leave out the same characters as heading_text, or the limit would be tested against
  // another text than the one classified later.
  auto counts = [&](std::size_t i) {
    char32_t c = line[i];
    return mask[i] == 0 && c != U'*' && c != U'_' && c != U'`';
  };
  auto keeps = [](char32_t c) { return scrub::is_letter(c) || text::is_number(c); };
  std::size_t b = 0;
  while (b < line.size() && !(counts(b) && keeps(line[b]))) ++b;
  std::size_t e = line.size();
  while (e > b && !(counts(e - 1) && keeps(line[e - 1]))) --e;
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = b; i < e; ++i) {
    // A skipped character does not end a run: "a*b" counts as one word, just as heading_text makes
    // "ab" of it.
    if (!counts(i)) continue;
    bool white = text::is_white_space(line[i]);
    if (!white && !in_word && ++words > limit) return true;
    in_word = !white;
  }
  return false;
}



// Working buffers of the line scrambler, kept from call to call on each thread: a book is
// scrambled in many small calls.
struct LineBuffers {
  std::vector<Word> words;
  std::vector<signed char> structure;  // per word: -1 not asked yet, 0 or 1
  std::vector<std::size_t> candidates;  // where a kept phrase may begin
  std::vector<std::pair<std::size_t, std::size_t>> kept;  // kept stretches of the line
  std::string original;
  std::string lw;

  // After a very long text the buffers are let go, not kept for the thread's life.
  void trim() {
    // Only these two capacities are tested. structure gets one entry for each word, so it grows
    // along with words.
    if (words.capacity() > (std::size_t{1} << 16) || candidates.capacity() > (std::size_t{1} << 16)) *this = {};
  }
};

// A LineScrambler holds references into this object and clears the buffers for each line, so two
// of them must not be in use on the same thread at once.
LineBuffers& line_buffers() {
  thread_local LineBuffers buffers;
  return buffers;
}

// Handles the lines of one call in order. What passes from line to line is at_start_ here and the
// countdown and memos in the shared ScrubState; everything else is set afresh for each line.
class LineScrambler {
 public:
  LineScrambler(ScrubState& state, const ScrubOptions& options, LineBuffers& buffers)
      : state_(state), options_(options), words_(buffers.words), structure_(buffers.structure),
        candidates_(buffers.candidates), kept_(buffers.kept), original_(buffers.original), lw_(buffers.lw) {
    // A copy, because it is cleared at the first line with a letter while the caller's options
    // stay unchanged.
    at_start_ = options.at_start;
  }

  // Copies the line to the end of out first and then overwrites only the letters of words to be
  // changed, so each way of keeping something is simply not writing. mask needs one byte for each
  // character of in, and a byte other than 0 protects its character. The original is read from in
  // to the end, so in must not be a view of out.
  void line(std::u32string_view in, std::string_view mask, std::u32string& out) {
    std::size_t base = out.size();
    out.append(in);
    if (in.empty()) return;

    // One walk: the words, digits, the first letter, and where kept phrases may begin.
    words_.clear();
    candidates_.clear();
    kept_.clear();
    bool has_digit = false;
    bool after_letter = false;  // the lower-cased character before is a letter
    std::optional<std::size_t> first;
    std::size_t word_start = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
      char32_t c = in[i];
      bool letter = false;
      bool joiner = false;
      if (c < 0x80) {
        unsigned char cls = kAsciiClasses[c];
        letter = (cls & kAsciiLetter) != 0;
        has_digit |= (cls & kAsciiDigit) != 0;
        if (!after_letter && (cls & kAsciiPhraseStart) != 0) candidates_.push_back(i);
        after_letter = letter;
      } else {
        letter = scrub::is_letter(c);
        joiner = !letter && scrub::is_word_joiner(c);
        char32_t lower = lowered(c);
        if (!after_letter && !phrases_from(lower).empty()) candidates_.push_back(i);
        after_letter = lower == c ? letter : scrub::is_letter(lower);
      }
      // Masked letters count too, so the first letter of the line may lie outside every word.
      if (!first && letter) first = i;
      bool open = mask[i] == 0;
      // A joiner carries a word on but cannot begin one, so a soft hyphen inside a word does not
      // split it. A masked character does end the word, as does an apostrophe: "don't" gives "don"
      // and "t".
      if (in_word && !(open && (letter || joiner))) {
        words_.push_back({word_start, i});
        in_word = false;
      }
      if (!in_word && open && letter) {
        word_start = i;
        in_word = true;
      }
    }
    if (in_word) words_.push_back({word_start, in.size()});
    // A scene-break line has at most 12 characters other than white space.
    std::size_t solid = 0;
    // Stops at the 13th such character, so a long line is not converted to UTF-8 just to be ruled
    // out.
    for (std::size_t i = 0; i < in.size() && solid <= 12; ++i) solid += !text::is_white_space(in[i]);
    // The copy already in out stands. This leaves before at_start_ is cleared and before the
    // countdown moves, so a scene break uses up neither.
    if (solid <= 12 && is_scene_break_line(utf8(in))) return;
    std::size_t first_letter = first.value_or(0);

    LineFacts facts;
    // The caller can supply a count in place of the words found in this line.
    std::uint64_t count = options_.use_given_count ? options_.given_count : words_.size();
    // With a digit in the line, 16 words still qualify and 17 do not.
    facts.dated_short = count < 17 && has_digit;

    mark_kept_phrases(in, candidates_, first_letter, facts.dated_short, kept_);

    // The first opener that matches wins, and only its own characters are kept: in "For my mother"
    // the stretch is 0 to 4, which covers "For", while the other two words still go through the
    // rules in word.
    if (at_start_ && first) {
      for (std::size_t k = 0; k < kOpeners.size(); ++k) {
        const std::u32string& o = openers_u32()[k];
        if (!holds_lowered(in, first_letter, o)) continue;
        kept_.emplace_back(first_letter, first_letter + o.size());
        facts.by_line = kOpeners[k] == "by " || kOpeners[k] == "von ";
        break;
      }
    }
    // Lines without a letter, such as blank ones or a bare number, leave the flag set, so the
    // opener may come after them.
    if (first) at_start_ = false;

    // A heading line keeps structure words among its first words only, and an end mark is
    // one or two words: the texts are looked at only where they can matter.
    structure_.assign(words_.size(), -1);
    bool structure_in_reach = false;
    // 4 is the largest heading_limit, so a structure word further on could not be kept anyway and
    // the heading need not be classified for it.
    for (std::size_t i = 0; i < words_.size() && i < 4 && !options_.no_heading; ++i) {
      structure_in_reach = structure_in_reach || is_structure(in, i);
    }
    bool end_mark_in_reach = !heading_has_more_words_than(in, mask, 2);
    std::u32string heading;
    if (structure_in_reach || end_mark_in_reach) heading = heading_text(in, mask);
    if (structure_in_reach) {
      HeadingInfo info = classify_heading(utf8(heading));
      // A plain chapter without a number is not treated as a heading here, so its structure words
      // are drawn like others.
      facts.heading = info.kind != model::SectionKind::Chapter || info.number.has_value();
      // A number found in the heading narrows the reach to two words. In "Chapter Two The Last
      // Part", if Two is read as the number, only the words at 0 and 1 can stay and "Part" at 4 is
      // drawn.
      facts.heading_limit = info.number ? 2 : 4;
    }
    if (end_mark_in_reach) {
      std::string heading_lower = lower_text(utf8(heading));
      // The words "author", "unknown" and "unbekannt" count only when they are the whole heading
      // text.
      facts.end_mark = is_end_mark(lower_words(heading_lower)) || heading_lower == "author" ||
                       heading_lower == "unknown" || heading_lower == "unbekannt";
    }

    for (std::size_t i = 0; i < words_.size(); ++i) {
      word(in, i, facts, out, base);
    }
  }

 private:
  // The word's letters, lower-cased (ASCII directly, anything else with the full mapping).
  // True when the word is ASCII (then each of its characters is a letter: joiners are not).
  // `lw_hash_` gets the FNV-1a of the lower-cased letters.
  bool word_letters(std::u32string_view in, const Word& w) {
    lw_.resize(w.end - w.start);
    char* to = lw_.data();
    std::uint64_t h = kFnvBasis;
    for (std::size_t i = w.start; i < w.end; ++i) {
      char32_t c = in[i];
      if (c >= 0x80) {
        // Starts over from the original characters, dropping what was written so far. The full
        // mapping works on the whole word without its joiners, so a word with a soft hyphen shares
        // its drawing with the same word without one.
        original_letters(in, w);
        lw_ = text::lower_case(original_);
        lw_hash_ = fnv1a(lw_);
        return false;
      }
      char lower = static_cast<char>(is_ascii_upper(c) ? c + 32 : c);
      *to++ = lower;
      // The same step as in fnv1a. The hash both finds the memo entry and seeds the drawing, so a
      // difference here would give a word other letters than drawn_letters gives it when it
      // computes the hash itself.
      h = (h ^ static_cast<unsigned char>(lower)) * kFnvPrime;
    }
    lw_hash_ = h;
    return true;
  }

  // The word's letters as written.
  void original_letters(std::u32string_view in, const Word& w) {
    original_.clear();
    for (std::size_t i = w.start; i < w.end; ++i) {
      char32_t c = in[i];
      // Inside a word an ASCII character can only be a letter, so it needs no test; among the
      // others the joiners are left out.
      if (c < 0x80) {
        original_.push_back(static_cast<char>(c));
      } else if (scrub::is_letter(c)) {
        text::append_utf8(original_, c);
      }
    }
  }

  // Whether word i is a structure word, asked once per word.
  bool is_structure(std::u32string_view in, std::size_t i) {
    if (structure_[i] < 0) {
      original_letters(in, words_[i]);
      // Two levels of memory: structure_ answers by position in this line, and the map in the
      // state answers for the same spelling in later lines. The key keeps its case because the
      // word is also parsed as written.
      auto [known, fresh] = state_.structure_words.try_emplace(original_, false);
      if (fresh) known->second = scrub::is_structure_word(original_);
      structure_[i] = known->second ? 1 : 0;
    }
    return structure_[i] == 1;
  }

  // Runs through the reasons to keep a word and returns at the first that holds, leaving the copy
  // in out untouched. Only a word that passes them all is drawn.
  void word(std::u32string_view in, std::size_t index, const LineFacts& facts, std::u32string& out,
            std::size_t base) {
    const Word& w = words_[index];
    std::uint64_t old = state_.countdown;
    // Counts down before any test, so a word that is kept uses up the countdown just like one that
    // is drawn.
    if (old > 0) state_.countdown = old - 1;
    for (const auto& [from, to] : kept_) {
      // Touching a kept stretch with a single character is enough to keep the whole word.
      if (from < w.end && to > w.start) return;
    }
    const bool ascii = word_letters(in, w);
    // The language words are short: longer ones need no look-up.
    if (old > 0 && lw_.size() <= 6 && keep_language_words(lw_)) return;
    if (facts.heading && index < facts.heading_limit && is_structure(in, index)) return;
    if (facts.end_mark && is_structure(in, index)) return;
    if (facts.dated_short) {
      bool digit_before = false;
      // Looks back past white space to the nearest other character: "14 Uhr" and "14h" both find
      // the 4 and keep the unit, while in "14, Uhr" the comma decides against it.
      for (std::size_t i = w.start; i > 0; --i) {
        char32_t c = in[i - 1];
        if (text::is_white_space(c)) continue;
        digit_before = c >= U'0' && c <= U'9';
        break;
      }
      if (one_of(kMonths, lw_) || (digit_before && (lw_ == "uhr" || lw_ == "h"))) return;
    }
    if (facts.by_line && one_of(kNameParticles, lw_)) return;

    const std::u32string& drawn = scrub::drawn_letters(state_, lw_, lw_hash_);
    if (ascii && drawn.size() == w.end - w.start) {
      // The usual word: one drawn letter for each character, all in place.
      char32_t* to = out.data() + base + w.start;
      const char32_t* from = in.data() + w.start;
      const char32_t* letters = drawn.data();
      const std::size_t n = drawn.size();
      for (std::size_t k = 0; k < n; ++k) {
        char32_t c = letters[k];
        // Case is carried over position by position, so a capital in the middle of a word stays
        // where it was.
        if (is_ascii_upper(from[k])) c = c >= U'a' && c <= U'z' ? c - 32 : upper_char(c);
        to[k] = c;
      }
      return;
    }
    // The way for words with characters outside ASCII. Joiners are stepped over and stay in place.
    // Full lower-casing can change the number of characters, as İ becomes i and a combining dot,
    // so k is checked against the drawn letters and any left over are dropped; the line keeps its
    // length.
    std::size_t k = 0;
    for (std::size_t i = w.start; i < w.end && k < drawn.size(); ++i) {
      if (!scrub::is_letter(in[i])) continue;
      char32_t c = drawn[k++];
      if (upper_letter(in[i])) c = upper_char(c);
      out[base + i] = c;
    }
  }

  ScrubState& state_;
  const ScrubOptions& options_;
  bool at_start_ = false;
  std::vector<Word>& words_;
  std::vector<signed char>& structure_;
  std::vector<std::size_t>& candidates_;
  std::vector<std::pair<std::size_t, std::size_t>>& kept_;
  std::string& original_;
  std::string& lw_;
  std::uint64_t lw_hash_ = 0;
};

}  // namespace

namespace scrub {

// UTF-8 onto the end of `out`, sized once; what is no scalar value becomes U+FFFD, as
// text::append_utf8 writes it.
void append_encoded(std::string& out, std::u32string_view chars) {
  // The bits of all characters are joined, so any is below 0x80 exactly when each single character
  // is.
  char32_t any = 0;
  for (char32_t c : chars) any |= c;
  if (any < 0x80) {
    // The usual line: ASCII alone.
    std::size_t at = out.size();
    out.resize(at + chars.size());
    std::transform(chars.begin(), chars.end(), out.begin() + static_cast<std::ptrdiff_t>(at),
                   [](char32_t c) { return static_cast<char>(c); });
    return;
  }
  auto scalar = [](char32_t c) { return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? char32_t{0xFFFD} : c; };
  std::size_t bytes = 0;
  // Has to agree with the writing loop below, which stores through a bare pointer without checking
  // the space. A surrogate or a value above 0x10FFFF counts 3 bytes, the length of U+FFFD.
  for (char32_t c : chars) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : scalar(c) < 0x10000 ? 3 : 4;
  std::size_t at = out.size();
  out.resize(at + bytes);
  char* to = out.data() + at;
  for (char32_t c : chars) {
    if (c < 0x80) {
      *to++ = static_cast<char>(c);
      continue;
    }
    if (c < 0x800) {
      *to++ = static_cast<char>(0xC0 | (c >> 6));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    c = scalar(c);
    if (c < 0x10000) {
      *to++ = static_cast<char>(0xE0 | (c >> 12));
      *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *to++ = static_cast<char>(0xF0 | (c >> 18));
      *to++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

void decode_into(std::string_view utf8_text, std::u32string& out) {
  // A character takes at least one byte.
  out.resize(utf8_text.size());
  char32_t* to = out.data();
  for (std::size_t at = 0; at < utf8_text.size();) {
    auto b = static_cast<unsigned char>(utf8_text[at]);
    if (b < 0x80) {
      *to++ = b;
      ++at;
      continue;
    }
    text::Utf8Char c = text::decode_utf8(utf8_text, at);
    *to++ = c.code_point;
    at += c.length;
  }
  // Cuts the buffer to what was written: "für" has 4 bytes, so 4 places were made and 3 remain.
  out.resize(static_cast<std::size_t>(to - out.data()));
}

std::u32string decode(std::string_view utf8_text) {
  std::u32string out;
  decode_into(utf8_text, out);
  return out;
}

// The number parser gets the word as written, the other two tests its lower-cased form.
bool is_structure_word(std::string_view word) {
  std::string lw = lower_text(word);
  return import::is_structure_word(lw) || parse_number_word(word).has_value() ||
         parse_german_ordinal(lw).has_value();
}

namespace {

// Draws one letter for each source character and tries again while the result happens to be a
// special word, which later reading could take for structure or a language word. A source that is
// special itself is content with its first draw. Attempt 64, the 65th, is accepted whatever it
// gives, so the loop ends even for short words with few possible results.
std::u32string draw_word_hashed(std::uint64_t seed, std::string_view lw, std::uint64_t hash, std::u32string_view source) {
  bool source_special = is_special(lw);
  std::uint64_t base = finalise(seed ^ hash);
  std::u32string drawn;
  for (std::uint64_t attempt = 0; attempt <= 64; ++attempt) {
    // The attempt number changes the starting state, so each retry follows another series and the
    // outcome still depends on nothing but seed, hash and source.
    std::uint64_t st = base ^ attempt;
    drawn.clear();
    for (char32_t c : source) drawn.push_back(random_same_class(st, c));
    if (attempt == 64 || source_special || !is_special(utf8(drawn))) break;
  }
  return drawn;
}

}  // namespace

std::u32string draw_word(std::uint64_t seed, std::string_view lw, std::u32string_view source) {
  return draw_word_hashed(seed, lw, fnv1a(lw), source);
}

const std::u32string& drawn_letters(ScrubState& state, std::string_view lw) { return drawn_letters(state, lw, fnv1a(lw)); }

const std::u32string& drawn_letters(ScrubState& state, std::string_view lw, std::uint64_t hash) {
  // add does not look for an existing entry, so this search has to come first or a word would be
  // stored twice.
  if (const std::u32string* found = state.drawn.find(lw, hash)) return *found;
  return state.drawn.add(lw, hash, draw_word_hashed(state.seed, lw, hash, decode(lw)));
}

}  // namespace scrub

// Open addressing with linear probing. A slot holds the entry's index plus 1, which leaves 0 free
// to mean empty. Masking in place of a remainder works because the number of slots is a power of
// two, and the search ends because add keeps at least half of the slots empty.
const std::u32string* DrawnWords::find(std::string_view lower_word, std::uint64_t hash) const {
  // Before the first add there are no slots, and size() - 1 would wrap round.
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    std::uint32_t slot = slots_[at];
    if (slot == 0) return nullptr;
    const Entry& e = entries_[slot - 1];
    if (e.hash == hash && e.word == lower_word) return &e.letters;
  }
}

const std::u32string& DrawnWords::add(std::string_view lower_word, std::uint64_t hash, std::u32string letters) {
  // At most half full, so that a probe ends soon.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    // Starts at 64 and doubles: 32 entries fit in 64 slots, and the 33rd, with 66 above 64, makes
    // it 128. Every entry is placed anew from its stored hash, since a larger mask changes its
    // position.
    std::vector<std::uint32_t> grown(std::max<std::size_t>(64, slots_.size() * 2), 0);
    const std::size_t mask = grown.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      std::size_t at = entries_[i].hash & mask;
      while (grown[at] != 0) at = (at + 1) & mask;
      grown[at] = static_cast<std::uint32_t>(i + 1);
    }
    slots_ = std::move(grown);
  }
  entries_.push_back({hash, std::string(lower_word), std::move(letters)});
  // Taken after any growth, as the mask depends on the present number of slots.
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  // The entry has just been appended, so the size is its index plus 1, the form find expects.
  slots_[at] = static_cast<std::uint32_t>(entries_.size());
  return entries_.back().letters;
}

// The same bytes give the same seed, and with it the same drawn words on every run.
std::uint64_t scrub_seed(std::string_view bytes) { return finalise(fnv1a(bytes)); }

bool keep_language_words(std::string_view lower_word) { return language_words().count(lower_word) != 0; }

namespace scrub {

void scramble_words_into(ScrubState& state, std::u32string_view text, std::string_view mask,
                         const ScrubOptions& options, std::u32string& out) {
  out.reserve(out.size() + text.size());
  LineBuffers& buffers = line_buffers();
  LineScrambler scrambler(state, options, buffers);
  std::size_t start = 0;
  // The test is <= so that an empty last line is handled too: for "a\n" the second round starts at
  // 2, passes an empty line and stops. The line breaks are copied whatever the mask says.
  while (start <= text.size()) {
    std::size_t end = text.find(U'\n', start);
    if (end == std::u32string_view::npos) end = text.size();
    scrambler.line(text.substr(start, end - start), mask.substr(start, end - start), out);
    if (end == text.size()) break;
    out.push_back(U'\n');
    start = end + 1;
  }
  buffers.trim();
}

}  // namespace scrub

std::u32string scramble_words(ScrubState& state, std::u32string_view text, std::string_view mask,
                              const ScrubOptions& options) {
  std::u32string out;
  scrub::scramble_words_into(state, text, mask, options, out);
  return out;
}

// Keeps a leading scheme and percent escapes and draws all other letter runs. The result has as
// many characters as the target.
std::u32string scramble_target(ScrubState& state, std::u32string_view target) {
  std::string mask(target.size(), '\0');
  // The scheme: letters, digits, "+", "-", "." before the first ":" at the start.
  std::size_t colon = target.find(U':');
  // A colon at position 0 leaves no scheme. In "mailto:x" the colon is at 6, so positions 0 to 6
  // are masked and only x is drawn. A digit in first place, or a slash before the colon, means
  // that there is no scheme and nothing is masked here.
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
  // The hex digits of an escape may be letters: drawing the C of %C3 anew could leave something
  // that is no escape. Writing the bound as i + 2 avoids wrapping for targets shorter than 3
  // characters.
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
    // The same memo as for running text, so a word in a link target gets the letters it gets
    // wherever it is drawn in the text.
    const std::u32string& drawn = scrub::drawn_letters(state, lw);
    for (std::size_t k = 0; k < letters.size(); ++k) {
      // Lower-casing the run may change its number of characters, so a letter without a drawn
      // partner falls back to itself.
      char32_t c = k < drawn.size() ? drawn[k] : letters[k];
      if (text::is_upper_case(letters[k])) c = upper_char(c);
      out.push_back(c);
    }
    i = j;
  }
  return out;
}

}  // namespace marrowleaf::import
