// Reading heading texts: section-kind words, chapter and part labels with their numbers, number
// words, German ordinals, Roman numerals, typed scene breaks and the structure word sets.
#include "import/heading.h"

#include <array>
#include <unordered_set>

#include "import/markdown.h"
#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

using model::SectionKind;

// Turns heading text into a section kind, a number and a title, and tests lines and words for
// scene breaks and the vocabulary of book structure. classify_heading tries its readings in a
// fixed order: a whole kind word, an also-by prefix, a label with a number, a leading number, and
// last a plain chapter title. The number parsers return nothing when a word does not fit, which
// sends the heading on to the next reading. The tables hold lower-case text, so words are folded
// before a lookup. The same tables feed the structure word set, built on first use and only read
// afterwards.
struct KindWord {
  std::string_view word;
  SectionKind kind;
};

// Compared with the entire folded heading, so "Dank" is an acknowledgments heading but "Dank an
// die Leser" is not. classify_heading strips trailing colons and full stops first, so an entry
// ending in one would not match.
constexpr std::array<KindWord, 30> kHeadingKindWords{{
    {"prologue", SectionKind::Prologue},
    {"prolog", SectionKind::Prologue},
    {"epilogue", SectionKind::Epilogue},
    {"epilog", SectionKind::Epilogue},
    {"foreword", SectionKind::Foreword},
    {"vorwort", SectionKind::Foreword},
    {"geleitwort", SectionKind::Foreword},
    {"preface", SectionKind::Preface},
    {"afterword", SectionKind::Afterword},
    {"nachwort", SectionKind::Afterword},
    {"nachbemerkung", SectionKind::Afterword},
    {"acknowledgments", SectionKind::Acknowledgments},
    {"acknowledgements", SectionKind::Acknowledgments},
    {"danksagung", SectionKind::Acknowledgments},
    {"dank", SectionKind::Acknowledgments},
    {"about the author", SectionKind::AboutTheAuthor},
    {"über den autor", SectionKind::AboutTheAuthor},
    {"über die autorin", SectionKind::AboutTheAuthor},
    {"zum autor", SectionKind::AboutTheAuthor},
    {"zur autorin", SectionKind::AboutTheAuthor},
    {"die autorin", SectionKind::AboutTheAuthor},
    {"der autor", SectionKind::AboutTheAuthor},
    {"dedication", SectionKind::Dedication},
    {"widmung", SectionKind::Dedication},
    {"contents", SectionKind::TableOfContents},
    {"table of contents", SectionKind::TableOfContents},
    {"inhalt", SectionKind::TableOfContents},
    {"inhaltsverzeichnis", SectionKind::TableOfContents},
    {"copyright", SectionKind::Copyright},
    {"impressum", SectionKind::Copyright},
}};

// Compared with the start of the folded heading. Entries with a trailing space need a name after
// them: the heading is trimmed, so "Also by" alone does not match, while "vom selben autor"
// matches by itself.
constexpr std::array<std::string_view, 10> kAlsoByPrefixes{
    "also by ",       "other books by ",       "more books by ",    "weitere bücher von ",
    "weitere romane von ", "ebenfalls von ",   "mehr von ",         "von derselben autorin",
    "vom selben autor", "von demselben autor",
};

// Matched against a whole word with its dot, which is why the abbreviations carry theirs. "book"
// and "buch" count as parts, so "Book Two" is part 2.
constexpr std::array<KindWord, 9> kHeadingLabelWords{{
    {"chapter", SectionKind::Chapter},
    {"kapitel", SectionKind::Chapter},
    {"chap.", SectionKind::Chapter},
    {"ch.", SectionKind::Chapter},
    {"kap.", SectionKind::Chapter},
    {"part", SectionKind::Part},
    {"book", SectionKind::Part},
    {"teil", SectionKind::Part},
    {"buch", SectionKind::Part},
}};

struct NumberWord {
  std::string_view word;
  std::uint32_t value;
};

constexpr std::array<NumberWord, 19> kEnglishNumbers{{
    {"one", 1},       {"two", 2},       {"three", 3},     {"four", 4},      {"five", 5},
    {"six", 6},       {"seven", 7},     {"eight", 8},     {"nine", 9},      {"ten", 10},
    {"eleven", 11},   {"twelve", 12},   {"thirteen", 13}, {"fourteen", 14}, {"fifteen", 15},
    {"sixteen", 16},  {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19},
}};
// Used alone and as the first half of a hyphenated number, where a unit is added to the value.
constexpr std::array<NumberWord, 8> kEnglishTens{{
    {"twenty", 20}, {"thirty", 30}, {"forty", 40}, {"fifty", 50},
    {"sixty", 60},  {"seventy", 70}, {"eighty", 80}, {"ninety", 90},
}};
constexpr std::array<NumberWord, 19> kGermanNumbers{{
    {"eins", 1},      {"zwei", 2},      {"drei", 3},       {"vier", 4},       {"fünf", 5},
    {"sechs", 6},     {"sieben", 7},    {"acht", 8},       {"neun", 9},       {"zehn", 10},
    {"elf", 11},      {"zwölf", 12},    {"dreizehn", 13},  {"vierzehn", 14},  {"fünfzehn", 15},
    {"sechzehn", 16}, {"siebzehn", 17}, {"achtzehn", 18},  {"neunzehn", 19},
}};
constexpr std::array<NumberWord, 8> kGermanTens{{
    {"zwanzig", 20}, {"dreißig", 30}, {"vierzig", 40}, {"fünfzig", 50},
    {"sechzig", 60}, {"siebzig", 70}, {"achtzig", 80}, {"neunzig", 90},
}};
// The units allowed after a tens word. The separate table keeps "twenty-eleven" from being read as
// 31.
constexpr std::array<NumberWord, 9> kEnglishUnits{{
    {"one", 1}, {"two", 2}, {"three", 3}, {"four", 4}, {"five", 5},
    {"six", 6}, {"seven", 7}, {"eight", 8}, {"nine", 9},
}};
// Units as they stand before "und": "ein" here, where the word by itself is "eins" in
// kGermanNumbers.
constexpr std::array<NumberWord, 9> kGermanUnits{{
    {"ein", 1}, {"zwei", 2}, {"drei", 3}, {"vier", 4}, {"fünf", 5},
    {"sechs", 6}, {"sieben", 7}, {"acht", 8}, {"neun", 9},
}};
// Ordinals without their ending, which parse_german_ordinal cuts off. They are listed in full
// because some are irregular, such as "erst", "dritt" and "siebt".
constexpr std::array<NumberWord, 20> kGermanOrdinalStems{{
    {"erst", 1},       {"zweit", 2},      {"dritt", 3},      {"viert", 4},      {"fünft", 5},
    {"sechst", 6},     {"siebt", 7},      {"acht", 8},       {"neunt", 9},      {"zehnt", 10},
    {"elft", 11},      {"zwölft", 12},    {"dreizehnt", 13}, {"vierzehnt", 14}, {"fünfzehnt", 15},
    {"sechzehnt", 16}, {"siebzehnt", 17}, {"achtzehnt", 18}, {"neunzehnt", 19}, {"zwanzigst", 20},
}};

// Compares exact bytes, so the word must already be lower case. An empty word finds nothing, since
// the tables hold no empty entry.
template <std::size_t N>
std::optional<std::uint32_t> look_up(const std::array<NumberWord, N>& table, std::string_view word) {
  for (const auto& entry : table) {
    if (entry.word == word) return entry.value;
  }
  return std::nullopt;
}

// Expects a folded word: "ch." is found, "Ch." is not.
std::optional<SectionKind> label_kind(std::string_view lower_word) {
  for (const auto& l : kHeadingLabelWords) {
    if (l.word == lower_word) return l.kind;
  }
  return std::nullopt;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::optional<std::uint32_t> parse_digits(std::string_view s) {
  // Three digits at most, so the value stays within 999 and a year such as "1984" is left to be a
  // title. Leading zeros are accepted: "007" gives 7.
  if (s.empty() || s.size() > 3) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

// Splits at the first white-space character: the text before it and, when there is one, the
// text after that one character.
std::pair<std::string_view, std::optional<std::string_view>> split_at_white_space(std::string_view s) {
  // Decodes whole characters, so white space longer than one byte is recognised and both views are
  // cut at character boundaries.
  for (std::size_t at = 0; at < s.size();) {
    text::Utf8Char c = text::decode_utf8(s, at);
    if (text::is_white_space(c.code_point)) return {s.substr(0, at), s.substr(at + c.length)};
    at += c.length;
  }
  return {s, std::nullopt};
}

// Removes a trailing run of the given ASCII characters.
std::string_view strip_trailing(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// Searches on behind each hit in the source, so replacement text is not searched again. The
// searched text must not be empty: find would report the same position on each pass and the loop
// would not end.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t at = 0;
  while (true) {
    std::size_t hit = s.find(from, at);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(at, hit - at));
    out.append(to);
    at = hit + from.size();
  }
  out.append(s.substr(at));
  return out;
}

// An invisible hint for line breaks. It is removed before matching, as one inside a word would
// keep it from equalling its table entry.
constexpr std::string_view kSoftHyphen = "\u00AD";
// Characters of a heading folded for its kind: more than the longest kind word and prefix,
// with room for a folded character at the cut that a longer text would fold otherwise.
constexpr std::size_t kHeadingKeyCharacters = 40;
// Becomes a plain space in the matching key, so a kind phrase typed with it still matches; the
// displayed heading keeps it.
constexpr std::string_view kNoBreakSpace = "\u00A0";
constexpr std::string_view kEnDash = "\u2013";
constexpr std::string_view kEmDash = "\u2014";

// The ranges take in ornaments from general punctuation and the geometric shapes, miscellaneous
// symbols and dingbats. The letters x and o are left out, because is_scene_break_line accepts them
// under stricter conditions.
bool is_scene_break_char(char32_t c) {
  switch (c) {
    case U'#': case U'*': case U'+': case U'-': case U'=': case U'_': case U'~':
    case U'\u00A7': case U'\u00B0': case U'\u00B7': case U'\u2013': case U'\u2014':
    case U'\u2022': case U'\u203B': case U'\u2042': case U'\u2217': case U'\u22C6':
    case U'\u25CA': case U'\u2E19':
      return true;
    default:
      return (c >= 0x2055 && c <= 0x205E) || (c >= 0x25A0 && c <= 0x27BF);
  }
}

// Letters for the word sets: ASCII letters, or alphabetic characters from U+00AA on.
bool is_set_letter(char32_t c) {
  if (c < 0x80) return base::unicode::is_ascii_letter(c);
  return c >= 0xAA && text::is_alphabetic(c);
}

void add_words(std::unordered_set<std::string>& set, std::string_view entry) {
  std::size_t start = std::string_view::npos;
  // Counts characters, not bytes, so a single "ü" is still one letter and is dropped.
  std::size_t count = 0;
  // Closes the current run at the given byte and resets the state, so calling it between runs does
  // nothing.
  auto finish = [&](std::size_t end) {
    if (start != std::string_view::npos && count >= 2) set.emplace(entry.substr(start, end - start));
    start = std::string_view::npos;
    count = 0;
  };
  for (std::size_t at = 0; at < entry.size();) {
    text::Utf8Char c = text::decode_utf8(entry, at);
    if (is_set_letter(c.code_point)) {
      if (start == std::string_view::npos) start = at;
      ++count;
    } else {
      finish(at);
    }
    at += c.length;
  }
  // A run that reaches the end of the entry has no separator behind it to close it.
  finish(entry.size());
}

// Phrases are stored word by word, so "in memory" makes both "in" and "memory" openers. The set is
// a function-local static: it is built once, on the first call, and that is thread-safe.
const std::unordered_set<std::string>& line_opener_words() {
  static const std::unordered_set<std::string> set = [] {
    std::unordered_set<std::string> s;
    for (std::string_view e : {"für ", "fuer ", "for ", "to ", "in memory", "in memoriam",
                               "in erinnerung", "in liebe", "gewidmet", "dedicated", "by ", "von "}) {
      add_words(s, e);
    }
    return s;
  }();
  return set;
}

// The union of the heading vocabulary above with names, dates, legal lines and end marks, again
// split into single words. Reading the tables directly means that a word added to one of them
// becomes a structure word too.
const std::unordered_set<std::string>& structure_words() {
  static const std::unordered_set<std::string> set = [] {
    std::unordered_set<std::string> s;
    for (const auto& w : kHeadingKindWords) add_words(s, w.word);
    for (auto p : kAlsoByPrefixes) add_words(s, p);
    for (const auto& l : kHeadingLabelWords) add_words(s, l.word);
    // Added by hand because the number tables begin at one; "null" below is the German
    // counterpart.
    add_words(s, "zero");
    for (const auto& n : kEnglishNumbers) add_words(s, n.word);
    for (const auto& n : kEnglishTens) add_words(s, n.word);
    add_words(s, "null");
    for (const auto& n : kGermanNumbers) add_words(s, n.word);
    for (const auto& n : kGermanTens) add_words(s, n.word);
    for (std::string_view w :
         {"and", "und", "&", "von", "van", "der", "den", "de", "du", "la", "le", "zu",
          "january", "february", "march", "april", "may", "june", "july", "august", "september",
          "october", "november", "december", "januar", "jänner", "februar", "märz", "mai", "juni",
          "juli", "oktober", "dezember", "a.m.", "p.m.", "uhr", "h", "copyright", "isbn",
          "all rights reserved", "alle rechte vorbehalten", "www.", "http://", "https://", "words",
          "wörter", "worte", "zeichen", "characters", "unknown", "unbekannt", "author", "end",
          "the", "end", "ende", "das", "ende", "fin", "finis"}) {
      add_words(s, w);
    }
    return s;
  }();
  return set;
}

}  // namespace

// Accepts a numeral in one case throughout, built from I, V, X, L and C. It sums the letters,
// writes the sum back as a numeral and compares the two, so a sloppy spelling is refused: "IIII"
// sums to 4, which is written "IV".
std::optional<std::uint32_t> parse_roman(std::string_view t) {
  if (t.empty() || t.size() > 9) return std::nullopt;
  bool any_upper = false, any_lower = false;
  for (char c : t) {
    if (c >= 'A' && c <= 'Z') any_upper = true;
    if (c >= 'a' && c <= 'z') any_lower = true;
  }
  // Mixed case marks an ordinary word or name rather than a numeral, so "Xi" is refused while "XI"
  // and "xi" both give 11.
  if (any_upper && any_lower) return std::nullopt;
  std::string upper(t);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  auto value_of = [](char c) -> std::uint32_t {
    switch (c) {
      case 'C': return 100;
      case 'L': return 50;
      case 'X': return 10;
      case 'V': return 5;
      case 'I': return 1;
      // Zero stands for a letter that is not accepted, D and M included, and makes the whole word
      // fail below.
      default: return 0;
    }
  };
  // Signed, because a smaller letter is subtracted before the larger one after it is added: "IV"
  // passes through -1 on its way to 4.
  std::int64_t total = 0;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    std::uint32_t v = value_of(upper[i]);
    if (v == 0) return std::nullopt;
    // The last letter has nothing after it, so it compares with zero and is added. "XIV" gives 10
    // - 1 + 5 = 14.
    std::uint32_t next = i + 1 < upper.size() ? value_of(upper[i + 1]) : 0;
    total += next > v ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  }
  if (total <= 0) return std::nullopt;
  // Must stay in descending order with the subtractive pairs in their places: with 5 ahead of 9,
  // the value 9 would be written "VIIII".
  static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 9> kGreedy{{
      {100, "C"}, {90, "XC"}, {50, "L"}, {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"},
  }};
  std::string canonical;
  auto rest = static_cast<std::uint32_t>(total);
  for (const auto& [v, s] : kGreedy) {
    while (rest >= v) {
      canonical.append(s);
      rest -= v;
    }
  }
  // Catches sums that come out plausible from a wrong spelling: "IIX" gives 1 - 1 + 10 = 10, which
  // is written "X".
  if (canonical != upper) return std::nullopt;
  return static_cast<std::uint32_t>(total);
}

// Tries digits, Roman numerals, English words and then German words, and returns the first that
// fits. Compounds are split in two and both halves must be known, which limits number words to 99.
std::optional<std::uint32_t> parse_number_word(std::string_view word) {
  std::string lower = text::lower_case(word);
  if (auto d = parse_digits(lower)) return d;
  // Takes the word as typed, since the folded copy would hide the mixed case that parse_roman
  // refuses.
  if (auto r = parse_roman(word)) return r;
  if (auto v = look_up(kEnglishNumbers, lower)) return v;
  if (auto v = look_up(kEnglishTens, lower)) return v;
  // "twenty-one" splits at the hyphen into 20 and 1.
  if (std::size_t dash = lower.find('-'); dash != std::string::npos) {
    auto tens = look_up(kEnglishTens, std::string_view(lower).substr(0, dash));
    auto unit = look_up(kEnglishUnits, std::string_view(lower).substr(dash + 1));
    if (tens && unit) return *tens + *unit;
  }
  if (auto v = look_up(kGermanNumbers, lower)) return v;
  if (auto v = look_up(kGermanTens, lower)) return v;
  // German puts the unit first: "einundzwanzig" splits around "und" into "ein" and "zwanzig", 1 +
  // 20 = 21.
  if (std::size_t und = lower.find("und"); und != std::string::npos) {
    auto unit = look_up(kGermanUnits, std::string_view(lower).substr(0, und));
    auto tens = look_up(kGermanTens, std::string_view(lower).substr(und + 3));
    if (tens && unit) return *tens + *unit;
  }
  return std::nullopt;
}

// Expects a folded word. "erstes", "erster" and "erste" all reduce to "erst" and give 1; a word
// with another ending, such as "ersten", is refused.
std::optional<std::uint32_t> parse_german_ordinal(std::string_view word) {
  std::string_view stem;
  if (word.ends_with("es") || word.ends_with("er")) {
    stem = word.substr(0, word.size() - 2);
  } else if (word.ends_with("e")) {
    stem = word.substr(0, word.size() - 1);
  } else {
    return std::nullopt;
  }
  return look_up(kGermanOrdinalStems, stem);
}

// Separates a number or label from punctuation attached to it; the mark stays at the front of the
// second part, so "3:" gives "3" and ":". The plain hyphen does not cut, because "twenty-one" has
// to stay whole for parse_number_word.
std::pair<std::string_view, std::string_view> split_number_token(std::string_view word) {
  std::size_t cut = word.size();
  for (std::size_t at = 0; at < word.size();) {
    text::Utf8Char c = text::decode_utf8(word, at);
    char32_t cp = c.code_point;
    if (cp == U',' || cp == U'.' || cp == U':' || cp == U'\u2013' || cp == U'\u2014') {
      cut = at;
      break;
    }
    at += c.length;
  }
  return {word.substr(0, cut), word.substr(cut)};
}

// Rebuilds the title from what followed the number inside its word and the text after it. For
// "Chapter 3: The Crossing" these are ":" and "The Crossing"; the leading separators go and "The
// Crossing" is left. Nothing is returned when only separators remain, so "Chapter 3:" has a number
// and no title.
std::optional<std::string> chapter_title(std::string_view tail, std::optional<std::string_view> rest) {
  std::string joined(tail);
  if (rest) {
    joined += ' ';
    joined.append(*rest);
  }
  std::string_view s = joined;
  while (!s.empty()) {
    text::Utf8Char c = text::decode_utf8(s, 0);
    char32_t cp = c.code_point;
    if (text::is_white_space(cp) || cp == U',' || cp == U'-' || cp == U'.' || cp == U':' ||
        cp == U'\u2013' || cp == U'\u2014') {
      s.remove_prefix(c.length);
    } else {
      break;
    }
  }
  s = text::trim_white_space(s);
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

HeadingInfo classify_heading(std::string_view heading) {
  std::string without_shy = replace_all(heading, kSoftHyphen, "");
  // Owns the text that the views below point into, and is the title when a reading keeps the
  // heading whole.
  std::string display(text::trim_white_space(without_shy));
  std::string_view d = display;
  // Lower-casing never makes a text shorter in characters, so a long text matches no kind word
  // and needs only its beginning for the prefixes: a paragraph's worth of text is not folded.
  std::string_view core = text::trim_white_space(strip_trailing(d, ":."));
  std::size_t cut = 0;
  std::size_t characters = 0;
  while (cut < core.size() && characters < kHeadingKeyCharacters) {
    cut += text::decode_utf8(core, cut).length;
    ++characters;
  }
  // False when the key was cut short. A cut key may still be tested for a prefix, but equality
  // with a kind word would say nothing about the rest of the heading.
  const bool whole = cut == core.size();
  std::string key = replace_all(text::lower_case(core.substr(0, cut)), kNoBreakSpace, " ");

  for (const auto& w : kHeadingKindWords) {
    // The title keeps the author's spelling, including a trailing colon that the key dropped.
    if (whole && w.word == key) return {display, std::nullopt, w.kind};
  }
  for (auto p : kAlsoByPrefixes) {
    if (starts_with(key, p)) return {display, std::nullopt, SectionKind::AlsoBy};
  }

  // Label and number: "Chapter 3: The Crossing", "Erstes Kapitel".
  auto [w1, after1] = split_at_white_space(d);
  if (after1) {
    auto [w2, rest] = split_at_white_space(*after1);
    std::string w1_lower = text::lower_case(w1);
    // Without a number the label is just a word, so "Book of Days" falls through and becomes a
    // title.
    if (auto kind = label_kind(w1_lower)) {
      auto [head, tail] = split_number_token(w2);
      if (auto n = parse_number_word(head)) return {chapter_title(tail, rest), n, *kind};
    }
    // The German order, with the number first: "Dritter Teil: Heimkehr" gives 3 from "dritter",
    // Part from "teil" and the title "Heimkehr".
    if (auto n = parse_german_ordinal(w1_lower)) {
      auto [head, tail] = split_number_token(w2);
      if (auto kind = label_kind(text::lower_case(head))) return {chapter_title(tail, rest), n, *kind};
    }
  }

  // Leading number: "12.", "3) Return", "7 – Night", "IV.".
  auto [f, s] = split_at_white_space(d);
  // The emptiness test comes first because back() on an empty view is undefined; an empty heading
  // gets this far.
  bool punctuated = !f.empty() && (f.back() == ')' || f.back() == ':' || f.back() == '.');
  std::string_view t = strip_trailing(f, ").:");
  std::optional<std::uint32_t> n = parse_digits(t);
  if (!n) n = parse_roman(t);
  if (n) {
    std::string_view rest = s ? text::trim_white_space(*s) : std::string_view();
    // A number alone is enough, with or without punctuation: "12" and "12." both give chapter 12
    // without a title.
    if (rest.empty()) return {std::nullopt, n, SectionKind::Chapter};
    // A dash after the number separates it from the title even when the number has no punctuation,
    // as in "7 – Night".
    for (std::string_view dash : {std::string_view("-"), kEnDash, kEmDash}) {
      if (starts_with(rest, dash)) {
        std::string_view title = text::trim_white_space(rest.substr(dash.size()));
        if (title.empty()) return {std::nullopt, n, SectionKind::Chapter};
        return {std::string(title), n, SectionKind::Chapter};
      }
    }
    // With neither punctuation nor a dash the number belongs to the title: "12 Years Later" and "I
    // Remember" fall through to the return below and keep their whole text.
    if (punctuated) return {std::string(rest), n, SectionKind::Chapter};
  }
  return {display, std::nullopt, SectionKind::Chapter};
}

// The split words are views into the folded copy, so they are copied into strings before that copy
// goes away.
std::vector<std::string> lower_words(std::string_view t) {
  std::string lower = text::lower_case(t);
  std::vector<std::string> words;
  for (std::string_view w : split_words(lower)) words.emplace_back(w);
  return words;
}

// Accepts up to twelve visible characters that are all ornaments, or at least three spaced letters
// that are all x or all o. "* * *" and "x x x" pass; "xxx" is one word and does not.
bool is_scene_break_line(std::string_view line) {
  std::string collected;
  std::size_t count = 0;
  bool all_break_chars = true;
  char32_t single = 0;
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t at = 0; at < line.size();) {
    text::Utf8Char c = text::decode_utf8(line, at);
    if (text::is_white_space(c.code_point)) {
      in_word = false;
    } else {
      if (!in_word) ++words;
      in_word = true;
      // Leaves at the thirteenth visible character, so a long paragraph is not read to its end.
      if (++count > 12) return false;
      collected.append(line.substr(at, c.length));
      if (!is_scene_break_char(c.code_point)) all_break_chars = false;
      // Holds the latest character, so it is meaningful just when the count is one.
      single = c.code_point;
    }
    at += c.length;
  }
  if (count == 0) return false;
  if (all_break_chars) {
    // A lone hyphen, equals sign, underscore or dash is not taken as a break, though a lone "*" or
    // "#" is.
    if (count == 1 && (single == U'-' || single == U'=' || single == U'_' || single == U'\u2013' ||
                       single == U'\u2014')) {
      return false;
    }
    return true;
  }
  std::string lower = text::lower_case(collected);
  if (lower.size() < 3 || words < 3) return false;
  bool all_x = lower.find_first_not_of('x') == std::string::npos;
  bool all_o = lower.find_first_not_of('o') == std::string::npos;
  return all_x || all_o;
}

// Exact lookup, so the word must be lower case and without punctuation.
bool is_line_opener_word(std::string_view word) {
  return line_opener_words().count(std::string(word)) != 0;
}

bool is_structure_word(std::string_view word) {
  return structure_words().count(std::string(word)) != 0;
}

}  // namespace marrowleaf::import
