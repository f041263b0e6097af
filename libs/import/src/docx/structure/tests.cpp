// The structure builder's small tests on lines, paragraphs and a heading's context.
#include "docx/structure/tests.h"

#include <array>

#include "docx/inline_runs.h"
#include "docx/paragraph_blocks.h"
#include "import/markdown.h"
#include "unicode_text.h"

namespace marrowleaf::import::docx {

namespace {

// Answers the yes-or-no and small extraction questions that the structure phases ask about a line,
// a paragraph or a heading's surroundings. Most of the heading tests rest on heading_of_paragraph,
// which combines the lines of a paragraph before classifying them. The tests for parts and
// datelines also read the marks, so their answers depend on which passes have already run. Only
// the filing of scene-break notes at the end changes the state it is given.
bool starts_with_ascii_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool is_quote_mark(char32_t c) {
  switch (c) {
    case 0x22: case 0x27: case 0x2018: case 0x2019: case 0x201A: case 0x201C: case 0x201D: case 0x201E: case 0xBB:
      return true;
    default:
      return false;
  }
}

bool is_dash(char32_t c) { return c == U'-' || c == 0x2013 || c == 0x2014; }

}  // namespace

// Counts code points by skipping UTF-8 continuation bytes, so "märz" is 4 although it takes 5
// bytes. The length limits in these tests are therefore in characters.
std::size_t char_count(std::string_view t) {
  std::size_t n = 0;
  for (char c : t) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// One lower-case letter is enough to fail. Digits and punctuation are ignored, and at least two
// letters are required, so "A" fails and "II" passes.
bool is_all_caps(std::string_view t) {
  std::size_t letters = 0;
  for (text::Utf8Char c : text::Utf8Chars(t)) {
    if (!text::is_alphabetic(c.code_point)) continue;
    if (text::is_lower_case(c.code_point)) return false;
    ++letters;
  }
  return letters >= 2;
}

bool same_words(std::string_view a, std::string_view b) { return lower_words(a) == lower_words(b); }

// Gives the name after "by" or "von", or nothing if the rest does not look like a name. Each word
// must start with a capital or be a known joiner: "by Anna van Berg" gives "Anna van Berg", while
// "by the sea" fails at "the".
std::optional<std::string> parse_author_line(std::string_view t) {
  std::string_view rest;
  if (starts_with_ascii_folded(t, "by ")) rest = t.substr(3);
  else if (starts_with_ascii_folded(t, "von ")) rest = t.substr(4);
  else return std::nullopt;
  rest = text::trim_white_space(rest);
  std::vector<std::string_view> words = split_words(rest);
  if (words.empty() || words.size() > 8 || char_count(rest) > 60) return std::nullopt;
  static constexpr std::array<std::string_view, 12> kJoiners{"&", "de", "du", "la", "le", "zu", "and", "und", "von",
                                                            "van", "der", "den"};
  for (std::string_view w : words) {
    if (text::is_upper_case(text::decode_utf8(w, 0).code_point)) continue;
    std::string lower = text::lower_case(w);
    if (std::find(kJoiners.begin(), kJoiners.end(), lower) == kJoiners.end()) return std::nullopt;
  }
  char last = rest.back();
  if (last == ':' || last == ';' || last == '!' || last == ',' || last == '?') return std::nullopt;
  return std::string(rest);
}

bool is_meta_line(std::string_view t) {
  std::string lower = text::lower_case(t);
  if (lower.find("www.") != std::string::npos || lower.find("http://") != std::string::npos ||
      lower.find("https://") != std::string::npos)
    return true;
  for (std::string_view w : split_words(lower)) {
    // An e-mail address needs something before the @ and a dot somewhere after it within the same
    // word.
    std::size_t at = w.find('@');
    if (at != std::string_view::npos && at > 0 && w.find('.', at + 1) != std::string_view::npos) return true;
  }
  std::size_t digits = 0, non_space = 0;
  for (text::Utf8Char c : text::Utf8Chars(lower)) {
    if (text::is_ascii_digit(c.code_point)) ++digits;
    if (!text::is_white_space(c.code_point)) ++non_space;
  }
  // Catches lines made mostly of digits: at least seven, and at least 60 percent of the non-space
  // characters. With 9 digits, 15 such characters pass (90 >= 90) and 16 fail (90 < 96).
  if (digits >= 7 && 10 * digits >= 6 * non_space) return true;
  if (digits >= 1) {
    for (std::string_view word : {"words", "wörter", "worte", "zeichen", "characters"}) {
      if (lower.find(word) != std::string::npos) return true;
    }
  }
  return false;
}

bool is_unquoted_statement(std::string_view t) {
  if (t.empty()) return true;
  char32_t first = text::decode_utf8(t, 0).code_point;
  // Steps back over continuation bytes to the start of the last character, since closing quotes
  // and the ellipsis take several bytes in UTF-8.
  std::size_t last_at = t.size() - 1;
  while (last_at > 0 && (static_cast<unsigned char>(t[last_at]) & 0xC0) == 0x80) --last_at;
  char32_t last = text::decode_utf8(t, last_at).code_point;
  if (is_quote_mark(first) || is_quote_mark(last)) return false;
  return !(last == U'!' || last == U'?' || last == 0x2026);
}

// Skips white space from start and takes the next word without trailing brackets, commas or
// semicolons. Full stops stay, because callers compare with "a.m." and "p.m.". At the end of the
// text the result is empty.
std::string word_after(const std::vector<char32_t>& chars, std::size_t start) {
  std::size_t i = start;
  while (i < chars.size() && text::is_white_space(chars[i])) ++i;
  std::size_t end = i;
  while (end < chars.size() && !text::is_white_space(chars[end])) ++end;
  while (end > i && (chars[end - 1] == U')' || chars[end - 1] == U',' || chars[end - 1] == U';')) --end;
  std::string out;
  for (std::size_t k = i; k < end; ++k) text::append_utf8(out, chars[k]);
  return out;
}

std::vector<std::string> table_row_lines(const StoryTable& table) {
  std::vector<std::string> lines;
  for (const auto& row : table.rows) {
    std::string line;
    for (const StoryTableCell& cell : row) {
      const std::string plain = runs_plain_text(cell.content);
      std::string_view t = text::trim_white_space(plain);
      // Empty cells are skipped before the separator is added, so a row never shows a dot with
      // nothing beside it.
      if (t.empty()) continue;
      std::string piece(t);
      if (!line.empty()) line += " \u00B7 ";
      line += piece;
    }
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

std::optional<std::string> first_cell_text(const StoryTable& table) {
  for (const auto& row : table.rows) {
    for (const StoryTableCell& cell : row) {
      std::string plain = runs_plain_text(cell.content);
      std::string_view t = text::trim_white_space(plain);
      if (!t.empty()) return std::string(t);
    }
  }
  return std::nullopt;
}

// Lines that are blank after trimming are dropped, so the size of the result counts visible lines
// only.
std::vector<std::string> paragraph_lines(const std::vector<RunItem>& runs) {
  std::vector<std::string> out;
  for (const auto& line : split_lines(runs)) {
    std::string plain = runs_plain_text(line);
    std::string_view t = text::trim_white_space(plain);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

// When the first line alone is a number without a title, the remaining lines are joined with
// spaces to form the title: a label line followed by "The Sea" and "Again" gets the title "The Sea
// Again". In other cases the whole text is classified at once.
HeadingInfo heading_of_paragraph(const ParagraphInfo& p) {
  std::vector<std::string> lines = paragraph_lines(p.item.runs);
  if (lines.size() >= 2) {
    HeadingInfo first = classify_heading(lines[0]);
    if (first.number && !first.title) {
      std::string rest;
      for (std::size_t i = 1; i < lines.size(); ++i) rest += (i > 1 ? " " : "") + lines[i];
      first.title = rest;
      return first;
    }
  }
  return classify_heading(p.text);
}

bool is_heading_like(const ParagraphInfo& p) {
  if (p.text.empty() || char_count(p.text) > 80 || p.item.in_table || p.item.list != ListKind::None) return false;
  if (p.is_typed_break()) return false;
  // Looking at one byte is enough: in UTF-8, the last byte of a longer character never equals an
  // ASCII mark.
  char last = p.text.back();
  if (!(last == ',' || last == '.' || last == ':' || last == ';')) return true;
  // Closing punctuation normally means a sentence, but a bare numbered label may end with it.
  HeadingInfo h = heading_of_paragraph(p);
  return h.number && !h.title;
}

bool is_verse_like(const std::vector<RunItem>& runs) {
  std::vector<std::string> lines = paragraph_lines(runs);
  if (lines.size() < 3) return false;
  for (const std::string& l : lines) {
    if (char_count(l) > 60) return false;
  }
  return true;
}

// Gives the indent beyond what the style already sets, and 0 if there is none. The first-line
// indent counts only for a one-line paragraph, where it moves the whole text. The wide type keeps
// the sums from overflowing before the result is capped.
std::uint64_t effective_indent(const StoryItem& item) {
  bool one_line = split_lines(item.runs).size() == 1;
  __int128 own = item.left, style = item.style_left;
  if (one_line) {
    own += item.first_line;
    style += item.style_first_line;
  }
  __int128 d = own - style;
  if (d <= 0) return 0;
  constexpr __int128 kMax = static_cast<__int128>(INT64_MAX);
  return static_cast<std::uint64_t>(d > kMax ? kMax : d);
}

bool is_short_heading_line(const ParagraphInfo& p) { return is_heading_like(p) && is_unquoted_statement(p.text); }

// Looks at the record after i, so a caller asking about a title line passes that line's own index.
bool next_is_long_paragraph(const std::vector<ParagraphInfo>& records, std::size_t i) {
  return i + 1 < records.size() && !records[i + 1].page_break && char_count(records[i + 1].text) > 80;
}

// Tells whether a part heading is directly followed by a chapter that belongs under it, in which
// case that chapter must not be taken for the part's title line.
bool opens_part(const std::vector<ParagraphInfo>& records, const std::vector<HeadingMark>& marks, std::size_t i) {
  if (marks[i].code != kPartMark && heading_of_paragraph(records[i]).kind != model::SectionKind::Part) return false;
  if (i + 1 >= records.size() || marks[i + 1].code != kChapterMark) return false;
  const StoryItem& a = records[i].item;
  const StoryItem& b = records[i + 1].item;
  // A deeper Heading style on the next record settles the question without looking further.
  if (a.role == StyleRole::Heading && b.role == StyleRole::Heading && b.level > a.level) return true;
  // Otherwise the next record counts as a chapter only if no other chapter comes before the next
  // part or the end. Part, chapter, part gives true; part, chapter, chapter gives false.
  for (std::size_t j = i + 2; j < records.size(); ++j) {
    model::SectionKind kind = heading_of_paragraph(records[j]).kind;
    if (marks[j].code == kPartMark || kind == model::SectionKind::Part) return true;
    if (marks[j].code == kChapterMark && kind == model::SectionKind::Chapter) return false;
  }
  return true;
}

// Tells whether the paragraph after a chapter heading holds a time, a date or a month name, as
// diary entries and letters do. Numbers are tried first, then whole words.
bool followed_by_dateline(const std::vector<ParagraphInfo>& records, const std::vector<HeadingMark>& marks,
                          std::size_t i) {
  if (marks[i].code != kChapterMark || heading_of_paragraph(records[i]).kind == model::SectionKind::Part ||
      i + 1 >= records.size())
    return false;
  // Lower case lets the word lists be compared directly, and decoding makes each index below a
  // character rather than a byte.
  std::vector<char32_t> chars = decode_chars(text::lower_case(records[i + 1].text));
  struct Run {
    std::size_t start, end;
  };
  std::vector<Run> runs;
  for (std::size_t k = 0; k < chars.size();) {
    if (!text::is_ascii_digit(chars[k])) {
      ++k;
      continue;
    }
    std::size_t start = k;
    while (k < chars.size() && text::is_ascii_digit(chars[k])) ++k;
    runs.push_back({start, k});
  }
  if (runs.empty()) return false;
  auto is_time_word = [](const std::string& w) { return w == "uhr" || w == "a.m." || w == "p.m."; };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::size_t s = runs[r].start, e = runs[r].end, n = e - s;
    std::optional<char32_t> c = e < chars.size() ? std::optional<char32_t>(chars[e]) : std::nullopt;
    if (r + 1 < runs.size()) {
      std::size_t S = runs[r + 1].start, E = runs[r + 1].end, M = E - S;
      // "9:30" is accepted as it stands, but "9.30" could be any decimal number and needs a time
      // word after it, as in "9.30 uhr".
      if (n <= 2 && c && S == e + 1 && M == 2) {
        if (*c == U':') return true;
        if (*c == U'.') {
          std::string w = word_after(chars, E);
          if (w == "h" || is_time_word(w)) return true;
        }
      }
      // Covers day and month pairs with optional spaces around the separator: "3/4" passes, while
      // the dotted form also needs a dot after the second number, as in "3. 5.".
      if (n <= 2 && M <= 2) {
        std::size_t a = e, b = S;
        while (a < b && text::is_white_space(chars[a])) ++a;
        while (b > a && text::is_white_space(chars[b - 1])) --b;
        if (b == a + 1) {
          if (chars[a] == U'/') return true;
          if (chars[a] == U'.' && E < chars.size() && chars[E] == U'.') return true;
        }
      }
    }
    if (n <= 2 && is_time_word(word_after(chars, e))) return true;
    // A four-digit number counts as a year only if it starts with 1 or 2 and has a comma on either
    // side or a dash before it.
    if (n == 4 && (chars[s] == U'1' || chars[s] == U'2')) {
      std::size_t b = s;
      while (b > 0 && text::is_white_space(chars[b - 1])) --b;
      if (b > 0) {
        char32_t before = chars[b - 1];
        if (before == U',') return true;
        if (is_dash(before)) {
          // A dash that links this number to the one before makes a range, not a dateline:
          // "1914-1918" fails here, but "Berlin – 1923" passes.
          bool joins = false;
          if (r > 0) {
            joins = true;
            for (std::size_t k = runs[r - 1].end; k < s; ++k) {
              if (!text::is_white_space(chars[k]) && !is_dash(chars[k])) joins = false;
            }
          }
          if (!joins) return true;
        }
      }
      std::size_t a = e;
      while (a < chars.size() && text::is_white_space(chars[a])) ++a;
      if (a < chars.size() && chars[a] == U',') return true;
    }
  }
  static constexpr std::array<std::string_view, 21> kMonths{
      "may",     "mai",      "june",     "july",     "juni",   "juli",    "march",
      "april",   "märz",     "august",   "januar",   "january", "october", "jänner",
      "februar", "oktober",  "february", "november", "december", "dezember", "september"};
  std::string word;
  auto month = [&]() { return std::find(kMonths.begin(), kMonths.end(), word) != kMonths.end(); };
  // Letters are collected into whole words, so "mayor" does not match "may". A word that ends the
  // text meets no separator and is tested after the loop.
  for (char32_t ch : chars) {
    if (text::is_alphabetic(ch)) {
      text::append_utf8(word, ch);
    } else {
      if (month()) return true;
      word.clear();
    }
  }
  return month();
}

bool ParagraphInfo::has_picture() const {
  for (const RunItem& r : item.runs) {
    if (r.is_picture()) return true;
  }
  return false;
}

bool ParagraphInfo::is_typed_break() const {
  return !has_picture() && ((item.rule && text.empty()) || is_scene_break_line(text));
}

bool ParagraphInfo::has_footnote() const {
  for (const RunItem& r : item.runs) {
    if (r.is_note()) return true;
  }
  return false;
}

// Moves the pending notes into the record of the given section, adding offset to their block
// numbers: block 2 with offset 5 becomes 7. Only the newest record is compared, so the notes of
// one section share a record only if no other section is filed in between.
void file_scene_break_notes(StructureNotes& notes, std::uint64_t section, std::uint64_t offset) {
  for (SceneBreakNote& note : notes.pending) {
    std::uint64_t block = note.block + offset;
    if (!notes.records.empty() && notes.records.back().section == section) {
      SceneBreakRecord& r = notes.records.back();
      // A record that has counted nothing yet takes its location from the first note added to it.
      if (r.count == 0) r.location = note.location;
      r.breaks.push_back({block, note.words});
      ++r.count;
    } else {
      notes.records.push_back({notes.description, {{block, note.words}}, section, 1, note.location});
    }
  }
  // Emptying the list keeps the next call from filing the same notes again under another section.
  notes.pending.clear();
}

}  // namespace marrowleaf::import::docx
