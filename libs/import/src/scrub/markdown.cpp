#include "import/scrub.h"

#include <algorithm>
#include <string>
#include <vector>

#include "import/markdown.h"
#include "markdown/front_matter.h"
#include "markdown/lines.h"
#include "markdown/state.h"
#include "scrub/references.h"
#include "scrub/scrub_internal.h"
#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

struct LineContext {
  std::uint64_t words = 0;
  bool block_start = false;
};

std::string encode(std::u32string_view chars) {
  std::string out;
  scrub::append_encoded(out, chars);
  return out;
}

void protect(std::string& mask, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < mask.size(); ++i) mask[i] = '\1';
}

// A stretch of an address whose letters are scrambled as an address (scheme and escapes kept).
struct Address {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Buffers of the line copy, reused from line to line.
struct LineWork {
  std::u32string chars;
  std::string mask;
  std::vector<Address> addresses;
  std::u32string out;
  // The characters as the words are scrambled, with the soft hyphens standing for "&shy;".
  std::u32string joined;
  std::string joined_mask;
  std::vector<std::size_t> soft_hyphens;
  std::u32string scrambled;
};

// scramble_words over a line with its character references kept as written: each "&shy;" that
// nothing protects stands, while the words are scrambled, for the soft hyphen the reader makes
// of it (a word written with one scrambles as the word it is, its letters alike wherever it
// stands); every other reference is protected, as the text it is to the reader.
void scramble_keeping_references(ScrubState& state, std::u32string_view s, std::string& mask,
                                 const ScrubOptions& options, LineWork& work, std::u32string& out) {
  if (s.find(U'&') == std::u32string_view::npos) {
    scrub::scramble_words_into(state, s, mask, options, out);
    return;
  }
  work.joined.clear();
  work.joined_mask.clear();
  work.soft_hyphens.clear();
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = s[i] == U'&' ? scrub::reference_length(s, i) : 0;
    if (n > 0 && mask.find_first_not_of('\0', i) >= i + n) {
      if (scrub::is_soft_hyphen_reference(s, i, n)) {
        work.soft_hyphens.push_back(work.joined.size());
        work.joined.push_back(U'\u00AD');
        work.joined_mask.push_back('\0');
        i += n;
        continue;
      }
      protect(mask, i, i + n);
    }
    work.joined.push_back(s[i]);
    work.joined_mask.push_back(mask[i]);
    ++i;
  }
  work.scrambled.clear();
  scrub::scramble_words_into(state, work.joined, work.joined_mask, options, work.scrambled);
  std::size_t next = 0;
  for (std::size_t k = 0; k < work.scrambled.size(); ++k) {
    if (next < work.soft_hyphens.size() && work.soft_hyphens[next] == k) {
      out += U"&shy;";
      ++next;
    } else {
      out.push_back(work.scrambled[k]);
    }
  }
}

std::string scramble_plain_text(ScrubState& state, std::string_view text) {
  LineWork work;
  std::u32string chars = scrub::decode(text);
  std::string mask(chars.size(), '\0');
  std::u32string out;
  scramble_keeping_references(state, chars, mask, ScrubOptions{}, work, out);
  return encode(out);
}

bool is_list_item(std::string_view t) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && blank(t[1])) return true;
  std::size_t i = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  return i > 0 && i + 1 < t.size() && (t[i] == '.' || t[i] == ')') && blank(t[i + 1]);
}

std::uint64_t letter_runs(std::string_view t) {
  std::uint64_t runs = 0;
  bool in_run = false;
  for (std::size_t at = 0; at < t.size();) {
    auto b = static_cast<unsigned char>(t[at]);
    bool letter = false;
    if (b < 0x80) {
      letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
      ++at;
    } else {
      text::Utf8Char c = text::decode_utf8(t, at);
      letter = scrub::is_letter(c.code_point);
      at += c.length;
    }
    if (letter && !in_run) ++runs;
    in_run = letter;
  }
  return runs;
}

std::string_view content_of(std::string_view raw) {
  return raw.ends_with('\n') ? raw.substr(0, raw.size() - 1) : raw;
}

// The blocks of the body as the copy sees them: a block begins at a heading, a fence, a page
// break, after a blank line, or at a list item. The walk is made twice (once to count, once to
// copy), so that no record is kept per line.
class BlockWalk {
 public:
  // Whether the line (trimmed) begins a block; blank lines begin none.
  bool starts(std::string_view t) {
    if (t.empty()) {
      after_break_ = true;
      return false;
    }
    bool starts = false;
    if (t.starts_with("#") || t.starts_with(":::") || markdown::is_page_break_line(t)) {
      starts = true;
      after_break_ = true;
    } else if (after_break_) {
      starts = true;
      after_break_ = false;
    } else {
      starts = is_list_item(t) || blocks_ == 0;
      after_break_ = false;
    }
    if (starts) ++blocks_;
    return starts;
  }
  // The index of the current block, once one has begun.
  std::size_t block() const { return blocks_ - 1; }
  std::size_t blocks() const { return blocks_; }

 private:
  bool after_break_ = true;
  std::size_t blocks_ = 0;
};

// The lines of a text, each with its line feed, one after the other.
class RawLines {
 public:
  explicit RawLines(std::string_view text) : text_(text) {}
  bool next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    std::size_t lf = text_.find('\n', at_);
    std::size_t end = lf == std::string_view::npos ? text_.size() : lf + 1;
    line = text_.substr(at_, end - at_);
    at_ = end;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The first lines of the text as the reader splits them, as far as its front matter can reach:
// a block opened by "---" ends at its closing line, the bare form at the first blank line. The
// front matter read from them is the one read from all lines.
markdown::Lines front_matter_lines(std::string_view clean) {
  markdown::Lines all;
  std::size_t start = 0;
  bool block = false;
  while (start < clean.size()) {
    // As split_lines cuts: at a line feed, with a carriage return before it.
    std::size_t feed = clean.find('\n', start);
    std::size_t end = feed == std::string_view::npos ? clean.size() : feed;
    if (feed != std::string_view::npos && end > start && clean[end - 1] == '\r') --end;
    std::string_view line = clean.substr(start, end - start);
    all.push_back(line);
    start = feed == std::string_view::npos ? clean.size() : feed + 1;
    if (all.size() == 1) {
      std::string_view first = line;
      while (first.starts_with("\uFEFF")) first.remove_prefix(3);
      block = text::trim_end(first) == "---";
      if (block) continue;
    }
    if (block) {
      std::string_view t = text::trim_end(line);
      if (t == "---" || t == "...") break;
    } else if (text::is_blank(line)) {
      break;
    }
  }
  return all;
}

// The word count of each block that holds a digit (the count matters only in a line with a
// digit, the dated-short-line test); 0 for the others.
std::vector<std::uint64_t> block_word_counts(std::string_view body, std::size_t body_start) {
  std::vector<std::uint64_t> words;
  std::vector<char> has_digit;
  BlockWalk walk;
  RawLines lines(body);
  std::string_view raw;
  for (std::size_t i = 0; lines.next(raw); ++i) {
    if (i < body_start) continue;
    std::string_view t = text::trim_white_space(content_of(raw));
    if (walk.starts(t)) {
      words.push_back(0);
      has_digit.push_back(0);
    }
    if (!t.empty() && std::any_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      has_digit.back() = 1;
    }
  }
  BlockWalk again;
  RawLines second(body);
  for (std::size_t i = 0; second.next(raw); ++i) {
    if (i < body_start) continue;
    std::string_view t = text::trim_white_space(content_of(raw));
    again.starts(t);
    if (!t.empty() && has_digit[again.block()]) words[again.block()] += letter_runs(t);
  }
  return words;
}

std::string scramble_front_matter_line(ScrubState& state, std::string_view content) {
  std::string_view t = text::trim_white_space(content);
  if (t.empty() || t == "---" || t == "...") return std::string(content);
  std::size_t colon = content.find(':');
  if (content.starts_with(' ') || content.starts_with('\t') || t.starts_with("#") || t.starts_with("-") ||
      colon == std::string_view::npos) {
    return scramble_plain_text(state, content);
  }
  std::string_view key = text::trim_white_space(content.substr(0, colon));
  while (!key.empty() && (key.front() == '"' || key.front() == '\'')) key.remove_prefix(1);
  while (!key.empty() && (key.back() == '"' || key.back() == '\'')) key.remove_suffix(1);
  if (front_matter_key(key) == FrontMatterField::Lang) {
    std::size_t remark = content.find(" #", colon + 1);
    if (remark == std::string_view::npos) return std::string(content);
    return std::string(content.substr(0, remark)) + scramble_plain_text(state, content.substr(remark));
  }
  return std::string(content.substr(0, colon + 1)) + scramble_plain_text(state, content.substr(colon + 1));
}

// The end of a link or picture target that begins at `at` (after "("), and where the text that
// is an address ends (before a title).
std::size_t target_end(std::u32string_view s, std::size_t at) {
  if (at < s.size() && s[at] == U'<') {
    std::size_t close = s.find(U'>', at + 1);
    if (close != std::u32string_view::npos) return close + 1;
  }
  if (at < s.size() && s[at] == U')') return at;
  int depth = 0;
  for (std::size_t i = at; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c == U'(') {
      ++depth;
    } else if (c == U')') {
      if (depth == 0) return i;
      --depth;
    } else if (text::is_white_space(c) && i + 1 < s.size() && s[i + 1] == U'"') {
      return i;
    }
  }
  return s.size();
}

// The next place at or after a position where a character matching `match` stands, asked for
// positions that never go back: a line of many openers without a closer is searched once,
// not once per opener.
template <typename Match>
class NextOf {
 public:
  NextOf(std::u32string_view s, Match match) : s_(s), match_(match) {}
  std::size_t from(std::size_t at) {
    if (!searched_ || (found_ != std::u32string_view::npos && found_ < at)) {
      searched_ = true;
      found_ = std::u32string_view::npos;
      for (std::size_t i = at; i < s_.size(); ++i) {
        if (match_(s_[i])) {
          found_ = i;
          break;
        }
      }
    }
    return found_;
  }

 private:
  std::u32string_view s_;
  Match match_;
  bool searched_ = false;
  std::size_t found_ = std::u32string_view::npos;
};

auto is_char(char32_t c) {
  return [c](char32_t x) { return x == c; };
}

void scramble_markdown_line(ScrubState& state, std::string_view content, const LineContext& context, LineWork& work,
                            std::string& result) {
  std::string_view t = text::trim_white_space(content);
  if (t.starts_with(":::") || markdown::is_page_break_line(t)) {
    result.append(content);
    return;
  }
  std::u32string& s = work.chars;
  scrub::decode_into(content, s);
  std::string& mask = work.mask;
  mask.assign(s.size(), '\0');
  std::vector<Address>& addresses = work.addresses;
  addresses.clear();
  NextOf next_gt(s, is_char(U'>'));
  NextOf next_close_bracket(s, is_char(U']'));
  NextOf next_close_brace(s, is_char(U'}'));
  NextOf next_colon(s, is_char(U':'));
  NextOf next_equals(s, is_char(U'='));
  NextOf next_white(s, [](char32_t x) { return text::is_white_space(x); });
  std::size_t open_scanned = 0;  // '[' looked for before this place
  std::size_t last_open = std::u32string::npos;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = s[i];
    // Only these four characters begin what is protected.
    if (c != U'<' && c != U'[' && c != U']' && c != U'{') {
      ++i;
      continue;
    }
    if (c == U'<') {
      std::size_t close = next_gt.from(i + 1);
      if (close != std::u32string::npos && close > i + 1) {
        bool white = next_white.from(i + 1) < close;
        bool colon = next_colon.from(i + 1) < close;
        if (!white && colon && s[i + 1] != U'!') {
          protect(mask, i, close + 1);
          addresses.push_back({i + 1, close});
          i = close + 1;
          continue;
        }
      }
    } else if (c == U'[' && i + 1 < s.size() && s[i + 1] == U'^') {
      std::size_t close = next_close_bracket.from(i + 2);
      if (close != std::u32string::npos) {
        protect(mask, i, close + 1);
        i = close + 1;
        continue;
      }
    } else if (c == U']' && i + 1 < s.size() && s[i + 1] == U'(') {
      std::size_t at = i + 2;
      std::size_t end = target_end(s, at);
      protect(mask, at, end);
      // A link's address is scrambled; a picture's file must stay as written.
      for (; open_scanned <= i; ++open_scanned) {
        if (s[open_scanned] == U'[') last_open = open_scanned;
      }
      bool picture = last_open != std::u32string::npos && last_open > 0 && s[last_open - 1] == U'!';
      if (!picture) addresses.push_back({at, end});
      i = end;
      continue;
    } else if (c == U'{') {
      std::size_t close = next_close_brace.from(i + 1);
      if (close != std::u32string::npos && close > i + 1) {
        char32_t front = s[i + 1];
        if (front == U'#' || front == U'-' || front == U'.' || next_equals.from(i + 1) < close) {
          protect(mask, i, close + 1);
          i = close + 1;
          continue;
        }
      }
    }
    ++i;
  }
  std::size_t lead = 0;
  while (lead < s.size() && text::is_white_space(s[lead])) ++lead;
  if (std::u32string_view(s).substr(lead).starts_with(U"Table:") && lead + 6 < s.size() &&
      (s[lead + 6] == U' ' || s[lead + 6] == U'\t')) {
    protect(mask, lead, lead + 6);
  }
  ScrubOptions options;
  options.use_given_count = true;
  options.given_count = context.words;
  options.at_start = context.block_start;
  options.no_heading = !context.block_start;
  std::u32string& out = work.out;
  out.clear();
  scramble_keeping_references(state, s, mask, options, work, out);
  for (const Address& a : addresses) {
    std::u32string scrambled = scramble_target(state, std::u32string_view(s).substr(a.start, a.end - a.start));
    out.replace(a.start, a.end - a.start, scrambled);
    // An address keeps its references as written too.
    for (std::size_t i = a.start; i < a.end; ++i) {
      const std::size_t n = s[i] == U'&' ? scrub::reference_length(std::u32string_view(s), i) : 0;
      if (n > 0 && i + n <= a.end) std::copy_n(s.begin() + i, n, out.begin() + i);
    }
  }
  scrub::append_encoded(result, out);
}

}  // namespace

Result<std::string, std::string> scramble_markdown(std::string_view bytes) {
  if (!text::is_valid_utf8(bytes)) return err(std::string("it is not UTF-8"));
  std::uint64_t seed = scrub_seed(bytes);
  std::string out;
  std::string_view body = bytes;
  if (body.starts_with("\xEF\xBB\xBF")) {
    out.append(body.substr(0, 3));
    body.remove_prefix(3);
  }
  std::size_t raw_lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) +
                          (!body.empty() && !body.ends_with('\n') ? 1 : 0);
  std::string clean = markdown::strip_html_comments(body);
  std::size_t body_start = 0;
  std::uint64_t countdown = kScrubLanguageWords;
  {
    // The reader's lines, counted; of them only those the front matter can reach are kept.
    std::size_t clean_lines = static_cast<std::size_t>(std::count(clean.begin(), clean.end(), '\n')) +
                              (!clean.empty() && !clean.ends_with('\n') ? 1 : 0);
    bool paired = clean_lines == raw_lines ||
                  (raw_lines == clean_lines + 1 && clean.ends_with('\n') && !body.ends_with('\n'));
    if (!paired) return err(std::string("its lines could not be told apart"));
    if (!text::is_blank(clean)) {
      markdown::FrontMatter fm = markdown::parse_front_matter(front_matter_lines(clean));
      body_start = fm.body_start;
      countdown = fm.language_given ? 0 : kScrubLanguageWords;
    }
  }
  std::string().swap(clean);
  const std::vector<std::uint64_t> block_words = block_word_counts(body, body_start);
  ScrubState state{seed, 0};
  out.reserve(bytes.size());
  LineWork work;
  BlockWalk walk;
  RawLines lines(body);
  std::string_view raw;
  for (std::size_t i = 0; lines.next(raw); ++i) {
    std::string_view content = content_of(raw);
    if (i < body_start) {
      out += scramble_front_matter_line(state, content);
    } else {
      if (i == body_start) state.countdown = countdown;
      LineContext context;
      context.block_start = walk.starts(text::trim_white_space(content));
      if (walk.blocks() > 0 && !text::trim_white_space(content).empty()) context.words = block_words[walk.block()];
      scramble_markdown_line(state, content, context, work, out);
    }
    if (raw.ends_with('\n')) out.push_back('\n');
  }
  return out;
}

}  // namespace marrowleaf::import
