// The inline grammar, read left to right over the text's characters; every construct's content
// is read again by the same scan over its range, to a bounded depth.
#include "markdown/inline.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>

#include "import/markdown.h"
#include "model/identity.h"
#include "unicode_text.h"

namespace marrowleaf::import::markdown {

namespace {

using model::Inline;
using Runs = std::vector<Inline>;

bool is_ws(char32_t c) { return text::is_white_space(c); }

class Scanner {
 public:
  Scanner(const std::vector<char32_t>& chars, FootnoteRegistry& footnotes)
      : c_(chars), footnotes_(footnotes), pairs_(chars.size(), npos) {
    // Matching brackets and parentheses of the whole text, so that a run of unclosed openers
    // costs one pass instead of one scan per opener.
    std::vector<std::size_t> brackets, parens;
    for (std::size_t k = 0; k < c_.size(); ++k) {
      char32_t ch = c_[k];
      if (ch == U'[') brackets.push_back(k);
      else if (ch == U'(') parens.push_back(k);
      else if (ch == U']' && !brackets.empty()) {
        pairs_[brackets.back()] = k;
        brackets.pop_back();
      } else if (ch == U')' && !parens.empty()) {
        pairs_[parens.back()] = k;
        parens.pop_back();
      }
    }
  }

  // The runs of the characters [begin, end). With the budget spent it stops where it is: the
  // import is refused anyway.
  Runs parse(std::size_t begin, std::size_t end, int depth) {
    Runs out;
    std::string pending;
    auto flush = [&] {
      if (!pending.empty()) {
        charge(pending.size());
        out.push_back(Inline::Text{std::move(pending)});
        pending.clear();
      }
    };
    auto literal = [&](std::size_t k) { text::append_utf8(pending, c_[k]); };
    const bool deep = depth >= kMaxInlineDepth;
    Memos memo;
    std::size_t i = begin;
    const std::size_t n = end;
    auto at = [&](std::size_t k) -> char32_t { return k < n ? c_[k] : 0; };
    while (i < n) {
      if (spent()) break;
      char32_t ch = c_[i];
      if (ch == U'\n') {
        flush();
        charge();
        out.push_back(Inline::LineBreak{});
        ++i;
        continue;
      }
      if (deep) {
        literal(i++);
        continue;
      }
      // Footnote mark.
      if (ch == U'[' && i + 2 < n + 0 && at(i + 1) == U'^') {
        std::size_t close = find(memo, i + 2, n, U']');
        if (close != npos) {
          std::string label = slice(i + 2, close);
          if (is_valid_footnote_label(label)) {
            auto def = footnotes_.definitions.find(label);
            if (def != footnotes_.definitions.end()) {
              def->second.used = true;
              Inline::Footnote note;
              for (const std::string& p : def->second.paragraphs) {
                FootnoteRegistry fresh = footnotes_.fresh();
                charge(sizeof(model::Block));
                note.blocks.push_back(model::Block::Paragraph{parse_text(p, fresh, depth + 1), {}});
              }
              // Each citation holds a copy of its note, counted as what is typeset of it.
              if (footnotes_.budget) {
                std::uint64_t size = 0;
                model::block_json_size(size, note.blocks);
                footnotes_.budget->charge_copy(size);
              }
              pending = std::string(text::trim_end(pending));
              flush();
              charge();
              out.push_back(std::move(note));
              i = close + 1;
              continue;
            }
            footnotes_.missing.push_back(label);
          }
        }
        literal(i++);
        continue;
      }
      // Bracket span: small capitals, plain attributes or a link.
      if (ch == U'[' && i + 1 < n && at(i + 1) != U'^' && (i == begin || c_[i - 1] != U'!')) {
        if (bracket_span(memo, i, n, depth, out, pending, flush)) continue;
        literal(i++);
        continue;
      }
      // Autolink.
      if (ch == U'<' && i + 1 < n) {
        std::size_t close = find(memo, i + 1, n, U'>');
        if (close != npos) {
          std::string address = slice(i + 1, close);
          bool spaced = false;
          for (std::size_t k = i + 1; k < close; ++k) spaced = spaced || is_ws(c_[k]);
          bool link = !spaced && ((address.starts_with("https://") && address.size() > 8) ||
                                  ((address.starts_with("http://") || address.starts_with("mailto:")) &&
                                   address.size() > 7));
          if (link) {
            std::string shown = address.starts_with("mailto:") ? address.substr(7) : address;
            flush();
            charge(address.size() + shown.size() + sizeof(Inline));
            out.push_back(Inline::Link{address, {Inline::Text{shown}}});
            i = close + 1;
            continue;
          }
        }
        literal(i++);
        continue;
      }
      // Superscript and subscript.
      if (ch == U'^' || ch == U'~') {
        if (at(i + 1) == ch && i + 1 < n) {
          literal(i);
          literal(i + 1);
          i += 2;
          continue;
        }
        if (i + 1 >= n) {
          literal(i++);
          continue;
        }
        std::size_t k = i + 1;
        while (k < n && c_[k] != ch && !is_ws(c_[k])) ++k;
        if (k < n && c_[k] == ch && k > i + 1) {
          Runs content = parse(i + 1, k, depth + 1);
          flush();
          charge();
          if (ch == U'^') out.push_back(Inline::Superscript{std::move(content)});
          else out.push_back(Inline::Subscript{std::move(content)});
          i = k + 1;
          continue;
        }
        literal(i++);
        continue;
      }
      // Redacted text.
      if (ch == U'=') {
        if (i + 2 < n && c_[i + 1] == U'=' && !is_ws(c_[i + 2]) && c_[i + 2] != U'=') {
          std::size_t close = find_pair(memo, i + 3, n, U'=');
          if (close != npos) {
            Runs content = parse(i + 2, close, depth + 1);
            flush();
            charge();
            out.push_back(Inline::Redacted{std::move(content)});
            i = close + 2;
            continue;
          }
        }
        literal(i++);
        continue;
      }
      // Strong text.
      if (ch == U'*' && at(i + 1) == U'*' && i + 1 < n) {
        if (n - i >= 5) {
          std::size_t close = find_pair(memo, i + 3, n, U'*');
          if (close != npos) {
            Runs content = parse(i + 2, close, depth + 1);
            flush();
            charge();
            out.push_back(Inline::Strong{std::move(content)});
            i = close + 2;
            continue;
          }
        }
        literal(i++);
        continue;
      }
      // Emphasis.
      if (ch == U'_' || ch == U'*') {
        bool opens = i + 1 < n && !is_ws(c_[i + 1]) &&
                     (i == begin || !text::is_letter_or_number(c_[i - 1]) || ch == U'*');
        if (opens) {
          std::size_t close = ch == U'*' ? star_closer(memo, i + 1, begin, n)
                                         : remembered(memo.underscore, i + 2, n, [&](std::size_t k) {
                                             return c_[k] == U'_' && !is_ws(c_[k - 1]);
                                           });
          if (close != npos) {
            Runs content = parse(i + 1, close, depth + 1);
            flush();
            charge();
            out.push_back(Inline::Emphasis{std::move(content)});
            i = close + 1;
            continue;
          }
        }
        literal(i++);
        continue;
      }
      literal(i++);
    }
    flush();
    return out;
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // A run about to be kept, with its text (beyond what a string holds in place) and its share
  // of the list that holds it.
  void charge(std::size_t text_bytes = 0) {
    if (footnotes_.budget) footnotes_.budget->charge(sizeof(Inline) + 16 + (text_bytes > 15 ? text_bytes : 0));
  }
  bool spent() const { return footnotes_.budget && footnotes_.budget->spent(); }

  static Runs parse_text(const std::string& s, FootnoteRegistry& registry, int depth) {
    std::vector<char32_t> chars = decode_chars(s);
    Scanner inner(chars, registry);
    return inner.parse(0, chars.size(), depth);
  }

  // Searches within one range remember their last answer: the first hit at or after `from` is
  // the same for every `from` between an earlier start and its hit, so repeated searches from
  // unclosed openers stay linear in the range.
  struct Memo {
    std::size_t start = npos;
    std::size_t result = npos;
  };
  struct Memos {
    std::unordered_map<char32_t, Memo> find;
    std::unordered_map<char32_t, Memo> pair;
    Memo underscore;
    std::vector<std::size_t> star;  // per position of the range: the walk's closer, once known
  };

  template <typename Hit>
  static std::size_t remembered(Memo& memo, std::size_t from, std::size_t end, Hit hit) {
    if (memo.start != npos && memo.start <= from && (memo.result == npos || from <= memo.result)) {
      return memo.result;
    }
    std::size_t r = npos;
    for (std::size_t k = from; k < end; ++k) {
      if (hit(k)) {
        r = k;
        break;
      }
    }
    memo = {from, r};
    return r;
  }

  std::size_t find(Memos& memo, std::size_t from, std::size_t end, char32_t ch) {
    return remembered(memo.find[ch], from, end, [&](std::size_t k) { return c_[k] == ch; });
  }

  // The first doubled delimiter at or after `from` whose preceding character is not white space.
  std::size_t find_pair(Memos& memo, std::size_t from, std::size_t end, char32_t ch) {
    return remembered(memo.pair[ch], from, end, [&](std::size_t k) {
      return k + 1 < end && c_[k] == ch && c_[k + 1] == ch && !is_ws(c_[k - 1]);
    });
  }

  // The closer of a single "*" whose walk starts at `from`: pairs "**" are stepped over whole,
  // the first single "*" after a non-white-space character closes. Every position's answer is
  // kept, so that the walks of many openers share their steps.
  std::size_t star_closer(Memos& memo, std::size_t from, std::size_t begin, std::size_t end) {
    constexpr std::size_t unknown = npos - 1;
    if (memo.star.empty()) memo.star.assign(end - begin + 1, unknown);
    std::vector<std::size_t> path;
    std::size_t k = from;
    std::size_t result = npos;
    while (true) {
      if (k >= end) break;
      if (memo.star[k - begin] != unknown) {
        result = memo.star[k - begin];
        break;
      }
      path.push_back(k);
      if (c_[k] == U'*' && k + 1 < end && c_[k + 1] == U'*') {
        k += 2;
      } else if (c_[k] == U'*' && !is_ws(c_[k - 1])) {
        result = k;
        break;
      } else {
        ++k;
      }
    }
    for (std::size_t p : path) memo.star[p - begin] = result;
    return result;
  }

  // The closing bracket at depth 1 for the opener at `open`, within the range.
  std::size_t match(std::size_t open, std::size_t end) const {
    std::size_t r = pairs_[open];
    return r < end ? r : npos;
  }

  std::string slice(std::size_t from, std::size_t to) const {
    std::string s;
    for (std::size_t k = from; k < to; ++k) text::append_utf8(s, c_[k]);
    return s;
  }

  template <typename Flush>
  bool bracket_span(Memos& memo, std::size_t& i, std::size_t n, int depth, Runs& out, std::string& pending, Flush& flush) {
    std::size_t close = match(i, n);
    if (close == npos) return false;
    if (close + 1 < n && c_[close + 1] == U'{') {
      std::size_t brace = find(memo, close + 2, n, U'}');
      if (brace != npos) {
        std::string attributes = slice(close + 2, brace);
        Runs content = parse(i + 1, close, depth + 1);
        bool small_caps = false;
        for (std::string_view word : split_words(attributes)) {
          small_caps = small_caps || text::ascii_lower(word) == ".smallcaps";
        }
        if (small_caps && !content.empty()) {
          flush();
          charge();
          out.push_back(Inline::SmallCaps{std::move(content)});
        } else {
          for (Inline& run : content) {
            if (auto* t = run.get_if<Inline::Text>()) {
              pending += t->text;
            } else {
              flush();
              out.push_back(std::move(run));
            }
          }
        }
        i = brace + 1;
        return true;
      }
    }
    if (close + 1 < n && c_[close + 1] == U'(') {
      std::size_t paren = match(close + 1, n);
      if (paren == npos) return false;
      std::string destination(text::trim_white_space(slice(close + 2, paren)));
      std::string url;
      if (destination.starts_with("<")) {
        std::size_t gt = destination.find('>', 1);
        if (gt == std::string::npos) return false;
        url = std::string(text::trim_white_space(std::string_view(destination).substr(1, gt - 1)));
      } else {
        auto words = split_words(destination);
        if (!words.empty()) url = std::string(words.front());
      }
      if (url.empty()) return false;
      Runs content = parse(i + 1, close, depth + 1);
      if (content.empty()) content.push_back(Inline::Text{url});
      flush();
      charge(url.size() * 2);
      out.push_back(Inline::Link{std::move(url), std::move(content)});
      i = paren + 1;
      return true;
    }
    return false;
  }

  const std::vector<char32_t>& c_;
  FootnoteRegistry& footnotes_;
  std::vector<std::size_t> pairs_;
};

}  // namespace

std::vector<Inline> parse_inlines(std::string_view t, FootnoteRegistry& footnotes) {
  // What holds the runs: a block, a cell, a list item or a verse line.
  if (footnotes.budget && !footnotes.budget->charge(sizeof(model::Block) + 32)) return {};
  std::vector<char32_t> chars = decode_chars(t);
  Scanner scanner(chars, footnotes);
  return scanner.parse(0, chars.size(), 0);
}

bool is_valid_footnote_label(std::string_view label) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < label.size();) {
    text::Utf8Char c = text::decode_utf8(label, at);
    if (text::is_white_space(c.code_point) || c.code_point == U'[' || c.code_point == U']' ||
        c.code_point == U'^') {
      return false;
    }
    if (++count > 40) return false;
    at += c.length;
  }
  return count >= 1;
}

}  // namespace marrowleaf::import::markdown

namespace marrowleaf::import {

std::vector<char32_t> decode_chars(std::string_view t) {
  std::vector<char32_t> chars;
  chars.reserve(t.size());
  for (std::size_t at = 0; at < t.size();) {
    text::Utf8Char c = text::decode_utf8(t, at);
    chars.push_back(c.code_point);
    at += c.length;
  }
  return chars;
}

}  // namespace marrowleaf::import
