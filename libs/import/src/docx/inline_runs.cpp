// Cleaning run items in six passes and nesting them by link and flags into inline runs.
#include "docx/inline_runs.h"

#include "unicode_text.h"

namespace marrowleaf::import::docx {

namespace {

using model::Inline;

// Compares just the properties that become nesting. Capitals and size are left out, so merge_equal
// has to combine those itself.
bool same_formatting(const RunItem& a, const RunItem& b) {
  return a.emphasis == b.emphasis && a.strong == b.strong && a.small_caps == b.small_caps &&
         a.superscript == b.superscript && a.subscript == b.subscript && a.redacted == b.redacted &&
         a.link == b.link;
}

bool any_nesting(const RunItem& r) {
  return r.emphasis || r.strong || r.small_caps || r.superscript || r.subscript || r.redacted || r.link;
}

// Separators and tabs are tested before the control range, since tab, line feed and carriage
// return are also below 0x20 and would otherwise vanish and join two words. Zero-width space, the
// byte order mark and the remaining controls are dropped without a space.
std::string clean_characters(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (text::Utf8Char c : text::Utf8Chars(in)) {
    char32_t cp = c.code_point;
    if (cp == 0x2028 || cp == 0x2029 || cp == 0x09 || cp == 0x0A || cp == 0x0B || cp == 0x0D) {
      out.push_back(' ');
    } else if (cp == 0x200B || cp == 0xFEFF || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
    } else {
      out.append(in, c.offset, c.length);
    }
  }
  return out;
}

void trim_run_space_end(std::string& s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of the last character,
    // so that a space of several bytes is decoded and removed whole.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t cp = text::decode_utf8(s, start).code_point;
    if (!is_run_space(cp)) break;
    end = start;
  }
  s.resize(end);
}

// Collapses spaces across item borders, so the state outlives each item: line_start drops spaces
// at the start of a line, last_space drops repeats, and pending carries a space over a note. With
// "word ", a note and "next", the space is trimmed before the note and put back after it, giving
// "word", the note and " next".
void collapse_white_space(std::vector<RunItem>& runs) {
  bool line_start = true, last_space = false, pending = false;
  std::string* last_text = nullptr;
  for (RunItem& item : runs) {
    if (std::string* t = item.text()) {
      std::string out;
      out.reserve(t->size());
      bool first = true;
      for (text::Utf8Char c : text::Utf8Chars(*t)) {
        bool space = is_run_space(c.code_point);
        // The carried space is added just when the text does not begin with its own, which would
        // otherwise double it.
        if (first && !space && pending) {
          out.push_back(' ');
          line_start = false;
        }
        first = false;
        if (space) {
          // A no-break space is not a run space, so it is kept here even at a line start or in a
          // row.
          if (line_start || last_space) continue;
          out.push_back(' ');
          last_space = true;
        } else {
          out.append(*t, c.offset, c.length);
          last_space = false;
        }
        line_start = false;
      }
      *t = std::move(out);
      pending = false;
      last_text = t;
    } else if (item.is_break() || item.is_picture()) {
      // Breaks and pictures both end a line: the space before them is trimmed, not carried over,
      // and the next text starts afresh.
      if (last_text) trim_run_space_end(*last_text);
      line_start = true;
      last_space = false;
      pending = false;
    } else {
      if (last_space) {
        if (last_text) trim_run_space_end(*last_text);
        pending = true;
      }
      last_space = false;
    }
  }
  if (last_text) trim_run_space_end(*last_text);
}

// Moves spaces at the edges of formatted text into items of their own, so that the next pass can
// decide their formatting apart from the word. An emphasised " word " becomes " ", "word" and " ".
// Texts must not be empty here because front() and back() are read; normalize_runs erases empty
// ones beforehand.
void split_edge_spaces(std::vector<RunItem>& runs) {
  std::vector<RunItem> out;
  out.reserve(runs.size());
  for (RunItem& item : runs) {
    const std::string* t = item.text();
    if (!t || !any_nesting(item) || !(t->front() == ' ' || t->back() == ' ')) {
      out.push_back(std::move(item));
      continue;
    }
    std::size_t a = t->find_first_not_of(' ');
    if (a == std::string::npos) {
      RunItem space = item;
      space.payload = std::string(" ");
      out.push_back(std::move(space));
      continue;
    }
    std::size_t b = t->find_last_not_of(' ');
    if (a > 0) {
      RunItem space = item;
      space.payload = std::string(" ");
      out.push_back(std::move(space));
    }
    bool trailing = b + 1 < t->size();
    RunItem middle = item;
    middle.payload = t->substr(a, b + 1 - a);
    out.push_back(std::move(middle));
    if (trailing) {
      RunItem space = item;
      space.payload = std::string(" ");
      out.push_back(std::move(space));
    }
  }
  runs = std::move(out);
}

void blank_items_take_neighbours(std::vector<RunItem>& runs) {
  // Neighbours are read from a copy, so the result for one blank item does not depend on changes
  // already made to the item before it.
  const std::vector<RunItem> original = runs;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::string* t = runs[i].text();
    if (!t || !is_blank_text(*t)) continue;
    const RunItem* before = i > 0 && original[i - 1].text() ? &original[i - 1] : nullptr;
    const RunItem* after = i + 1 < original.size() && original[i + 1].text() ? &original[i + 1] : nullptr;
    // A blank item keeps a flag just when the text on both sides has it. Between two strong words
    // the space becomes strong and all three can merge; between a strong and a plain word it
    // becomes plain. A break, a note or the end of the list on either side clears the flags.
    auto both = [&](bool RunItem::*flag) { return before && after && before->*flag && after->*flag; };
    RunItem& r = runs[i];
    r.emphasis = both(&RunItem::emphasis);
    r.strong = both(&RunItem::strong);
    r.small_caps = both(&RunItem::small_caps);
    r.superscript = both(&RunItem::superscript);
    r.subscript = both(&RunItem::subscript);
    r.redacted = both(&RunItem::redacted);
    if (before && after && before->link && after->link && *before->link == *after->link) {
      r.link = before->link;
    } else {
      r.link.reset();
    }
    r.all_caps = false;
  }
}

void merge_equal(std::vector<RunItem>& runs) {
  std::vector<RunItem> out;
  out.reserve(runs.size());
  for (RunItem& item : runs) {
    if (item.text() && !out.empty() && out.back().text() && same_formatting(out.back(), item)) {
      RunItem& prev = out.back();
      prev.text()->append(*item.text());
      // The merged item is in capitals only if both parts were, takes the smaller size, and counts
      // its size as known only if both sizes were.
      prev.all_caps = prev.all_caps && item.all_caps;
      bool known = prev.size_known && item.size_known;
      prev.size = std::min(prev.size, item.size);
      prev.size_known = known;
      continue;
    }
    out.push_back(std::move(item));
  }
  runs = std::move(out);
}

// The order is the nesting order, outermost first: convert starts at kLink and goes one level
// deeper on each call. kLevels is the end mark at which the items themselves are written out.
enum Level { kLink, kRedacted, kSuperscript, kSubscript, kStrong, kEmphasis, kSmallCaps, kLevels };

bool flag_at(const RunItem& r, int level) {
  switch (level) {
    case kRedacted: return r.redacted;
    case kSuperscript: return r.superscript;
    case kSubscript: return r.subscript;
    case kStrong: return r.strong;
    case kEmphasis: return r.emphasis;
    case kSmallCaps: return r.small_caps;
    default: return false;
  }
}

template <typename Wrapper>
Inline wrap(std::vector<Inline> content) {
  Wrapper w;
  w.content = std::move(content);
  return Inline(std::move(w));
}

// Splits the range at each level into stretches with the same value, wraps those where it is set
// and hands each stretch to the next level. With "a" strong, "b" strong and emphasised and "c"
// plain, the result is Strong holding "a" and Emphasis of "b", followed by plain "c".
void convert(const std::vector<RunItem>& runs, std::size_t begin, std::size_t end, int level,
             std::vector<Inline>& out) {
  if (level == kLevels) {
    bool previous_text = false;
    for (std::size_t i = begin; i < end; ++i) {
      const RunItem& r = runs[i];
      if (const std::string* t = r.text()) {
        if (previous_text) {
          // previous_text guarantees that the last inline is a text written by this call, so the
          // pointer from get_if is not null. An item of another kind, such as a picture, writes
          // nothing and leaves the flag as it is.
          out.back().get_if<Inline::Text>()->text.append(*t);
        } else {
          out.emplace_back(Inline::Text{*t});
          previous_text = true;
        }
      } else if (r.is_break()) {
        out.emplace_back(Inline::LineBreak{});
        previous_text = false;
      } else if (const NoteItem* n = std::get_if<NoteItem>(&r.payload)) {
        Inline::Footnote f;
        f.blocks = n->blocks;
        out.emplace_back(std::move(f));
        previous_text = false;
      }
    }
    return;
  }
  std::size_t i = begin;
  while (i < end) {
    std::size_t j = i + 1;
    // Links are compared by value, so two neighbouring links with different targets stay apart
    // although both are set.
    if (level == kLink) {
      while (j < end && runs[j].link == runs[i].link) ++j;
    } else {
      while (j < end && flag_at(runs[j], level) == flag_at(runs[i], level)) ++j;
    }
    bool set = level == kLink ? runs[i].link.has_value() : flag_at(runs[i], level);
    if (!set) {
      convert(runs, i, j, level + 1, out);
    } else {
      std::vector<Inline> inner;
      convert(runs, i, j, level + 1, inner);
      switch (level) {
        case kLink: {
          Inline::Link link;
          link.url = *runs[i].link;
          link.content = std::move(inner);
          out.emplace_back(std::move(link));
          break;
        }
        case kRedacted: out.push_back(wrap<Inline::Redacted>(std::move(inner))); break;
        case kSuperscript: out.push_back(wrap<Inline::Superscript>(std::move(inner))); break;
        case kSubscript: out.push_back(wrap<Inline::Subscript>(std::move(inner))); break;
        case kStrong: out.push_back(wrap<Inline::Strong>(std::move(inner))); break;
        case kEmphasis: out.push_back(wrap<Inline::Emphasis>(std::move(inner))); break;
        default: out.push_back(wrap<Inline::SmallCaps>(std::move(inner))); break;
      }
    }
    i = j;
  }
}

}  // namespace

bool is_run_space(char32_t c) {
  return text::is_white_space(c) && c != 0xA0 && c != 0x2007 && c != 0x202F;
}

bool is_blank_text(const std::string& t) {
  for (text::Utf8Char c : text::Utf8Chars(t)) {
    // U+2007 is named explicitly, so it counts as blank whatever is_white_space says of it.
    if (!text::is_white_space(c.code_point) && c.code_point != 0x2007) return false;
  }
  return true;
}

bool has_content(const RunItem& item) {
  if (const std::string* t = item.text()) return !text::trim_white_space(*t).empty();
  return !item.is_break();
}

bool empty_of_text(const std::vector<RunItem>& runs) {
  for (const RunItem& r : runs) {
    if (r.is_break()) continue;
    const std::string* t = r.text();
    if (!t || !text::is_blank(*t)) return false;
  }
  return true;
}

RunItem plain_break() {
  RunItem r;
  r.payload = LineBreakItem{};
  return r;
}

RunItem plain_text_item(std::string t) {
  RunItem r;
  r.payload = std::move(t);
  return r;
}

// The order of the passes matters. Cleaning turns tabs and line ends into spaces before
// collapsing, collapsing can leave texts empty, and these must be gone before the edges are split.
// Merging comes last, once blank items have their final formatting.
void normalize_runs(std::vector<RunItem>& runs) {
  for (RunItem& item : runs) {
    if (std::string* t = item.text()) *t = clean_characters(*t);
  }
  collapse_white_space(runs);
  std::erase_if(runs, [](const RunItem& r) { return r.text() && r.text()->empty(); });
  split_edge_spaces(runs);
  blank_items_take_neighbours(runs);
  merge_equal(runs);
}

std::vector<model::Inline> runs_to_inlines(const std::vector<RunItem>& runs) {
  std::vector<Inline> out;
  convert(runs, 0, runs.size(), kLink, out);
  return out;
}

// A break gives one space so that the words around it stay apart. Notes and pictures add nothing.
std::string runs_plain_text(const std::vector<RunItem>& runs) {
  std::string out;
  for (const RunItem& r : runs) {
    if (const std::string* t = r.text()) out += *t;
    else if (r.is_break()) out += ' ';
  }
  return out;
}

// The break goes in only when the cell already holds something other than blanks and breaks, so
// leading empty paragraphs do not add breaks. The paragraph must not be the cell's own vector,
// since its items are inserted while the cell grows.
void append_cell_paragraph(std::vector<RunItem>& cell, const std::vector<RunItem>& paragraph) {
  bool content = false;
  for (const RunItem& r : cell) {
    if (const std::string* t = r.text()) {
      if (!is_blank_text(*t)) content = true;
    } else if (!r.is_break()) {
      content = true;
    }
  }
  if (content) cell.push_back(plain_break());
  cell.insert(cell.end(), paragraph.begin(), paragraph.end());
}

}  // namespace marrowleaf::import::docx
