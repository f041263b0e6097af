// Front matter: choosing the block or bare form, reading entries and their values (block texts,
// flow and block lists, quoted and plain scalars), and setting the book's details.
#include "markdown/front_matter.h"

#include "unicode_text.h"

namespace marrowleaf::import::markdown {

namespace {

constexpr std::string_view kKnownKeys =
    "title, subtitle, author, lang, publisher, copyright (or rights) and dedication";

bool begins_comment(std::string_view line) { return text::trim_start(line).starts_with("#"); }

// The dash needs a space after it or nothing at all, so "---" and "-x" are not items.
bool is_dash_item(std::string_view line) {
  std::string_view end_trimmed = text::trim_end(line);
  return line.starts_with("- ") || end_trimmed == "-";
}

// A line that continues the entry above it.
bool is_continuation(std::string_view line) {
  return text::is_blank(line) || line.starts_with(" ") || line.starts_with("\t") || is_dash_item(line);
}

void push_key_warning(FrontMatter& fm, std::size_t line_number, const std::string& key, std::string message) {
  fm.warnings.push_back(ImportWarning{WarningKind::FrontMatterKeyIgnored, line_number, std::nullopt,
                                      std::move(message), FrontMatterKeyDetail{key}});
}

std::string unknown_key_message(const std::string& key) {
  return "Marrowleaf does not read the front-matter key `" + key + "`, so it was left out of the book. It reads " +
         std::string(kKnownKeys) + ".";
}

std::string unreadable_message(const std::string& key) {
  return "The front-matter value of `" + key +
         "` could not be read (Marrowleaf reads text and lists of text), so it was left out. Enter it in the "
         "book's details.";
}

// Splits a flow list's text at commas outside quotes.
std::vector<std::string> flow_items(std::string_view s) {
  // Quote marks stay in the pieces because `scalar_value` needs them later: `"Lee, Ann", Bo` gives
  // `"Lee, Ann"` and ` Bo`. The last piece is added even when empty; the caller drops blank ones.
  std::vector<std::string> items;
  std::string current;
  char quote = 0;
  for (char c : s) {
    if (quote) {
      if (c == quote) quote = 0;
      current += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      current += c;
    } else if (c == ',') {
      items.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  items.push_back(std::move(current));
  return items;
}

// The values of one entry, or nothing when the value cannot be read.
std::optional<std::vector<std::string>> read_value(std::string_view raw_value,
                                                   const std::vector<std::string_view>& continuation) {
  std::string_view v = text::trim_white_space(raw_value);
  // Block text: whatever follows the "|" or ">" on the key's line is ignored, and the indentation
  // of the lines below is dropped. "|" keeps each line break.
  if (v.starts_with("|") || v.starts_with(">")) {
    std::vector<std::string_view> trimmed;
    for (auto l : continuation) trimmed.push_back(text::trim_white_space(l));
    std::string out;
    if (v.starts_with("|")) {
      for (std::size_t k = 0; k < trimmed.size(); ++k) {
        if (k > 0) out += '\n';
        out.append(trimmed[k]);
      }
    } else {
      // ">" folds lines into paragraphs: "a", "b", "", "c" becomes "a b", a line break, then "c".
      // Several blank lines in a row leave empty paragraphs, which are skipped below.
      std::vector<std::string> paragraphs(1);
      for (auto l : trimmed) {
        if (l.empty()) {
          paragraphs.emplace_back();
        } else {
          if (!paragraphs.back().empty()) paragraphs.back() += ' ';
          paragraphs.back().append(l);
        }
      }
      bool first = true;
      for (const auto& p : paragraphs) {
        if (p.empty()) continue;
        if (!first) out += '\n';
        out += p;
        first = false;
      }
    }
    return std::vector<std::string>{out};
  }
  if (v.starts_with("[")) {
    std::string_view inner = v.substr(1);
    // Without a closing bracket the rest of the line is taken as the list. Blank pieces are
    // dropped, so `[a, , b]` gives two values.
    if (std::size_t close = inner.find(']'); close != std::string_view::npos) inner = inner.substr(0, close);
    std::vector<std::string> values;
    for (const std::string& piece : flow_items(inner)) {
      if (text::is_blank(piece)) continue;
      values.push_back(scalar_value(piece));
    }
    return values;
  }
  if (!v.empty()) {
    // Lines are joined before the quotes are read, so a quoted value may run over several lines.
    std::vector<std::string_view> all{v};
    all.insert(all.end(), continuation.begin(), continuation.end());
    return std::vector<std::string>{scalar_value(join_values(all))};
  }
  std::string_view first_line;
  bool found = false;
  for (auto l : continuation) {
    if (!text::is_blank(l)) {
      first_line = l;
      found = true;
      break;
    }
  }
  // A key with nothing after it gives an empty list, not nullopt, so the entry is passed over
  // without a warning.
  if (!found) return std::vector<std::string>{};
  std::string_view first_trimmed = text::trim_white_space(first_line);
  // The first line with text decides the form: a dash makes the value a list, anything else is one
  // scalar or a nested mapping.
  if (first_trimmed.starts_with("- ") || first_trimmed == "-") {
    std::vector<std::vector<std::string_view>> items;
    for (auto l : continuation) {
      std::string_view t = text::trim_white_space(l);
      if (t.empty() || t.starts_with("#")) continue;
      if (t == "-" || t.starts_with("- ") || t.starts_with("-\t")) {
        items.emplace_back();
        items.back().push_back(text::trim_white_space(t.substr(1)));
      } else if (!items.empty()) {
        // A line without a dash continues the item above it.
        items.back().push_back(t);
      }
    }
    std::vector<std::string> values;
    for (const auto& item : items) {
      std::string joined = join_values(item);
      // One such item makes the whole value unreadable; `read_block` then warns and sets nothing.
      if (split_key_value(joined)) return std::nullopt;  // a mapping inside a list
      values.push_back(scalar_value(joined));
    }
    return values;
  }
  if (split_key_value(first_trimmed)) return std::nullopt;  // a nested mapping
  return std::vector<std::string>{scalar_value(join_values(continuation))};
}

// Decides whether an opening "---" starts front matter or is just part of the text. There must be
// a closing "---" or "...", no blank line before the first entry, and that entry must read as
// `key: value`; comment lines above it are skipped. `close` is set only when the result is true.
bool block_form_applies(const Lines& lines, std::size_t& close) {
  if (lines.size() < 2) return false;
  std::string_view first = lines[0];
  while (first.starts_with("\uFEFF")) first.remove_prefix(3);
  if (text::trim_end(first) != "---") return false;
  std::size_t k = 1;
  for (; k < lines.size(); ++k) {
    std::string_view t = text::trim_end(lines[k]);
    if (t == "---" || t == "...") break;
  }
  if (k == lines.size() || k < 2) return false;
  if (text::is_blank(lines[1])) return false;
  for (std::size_t m = 1; m < k; ++m) {
    if (text::is_blank(lines[m])) return false;
    if (begins_comment(lines[m])) continue;
    if (!split_key_value(lines[m])) return false;
    close = k;
    return true;
  }
  return false;
}

void read_block(FrontMatter& fm, const Lines& lines, std::size_t close) {
  std::size_t k = 1;
  while (k < close) {
    std::size_t entry_line = k;
    std::size_t end = k + 1;
    while (end < close && is_continuation(lines[end])) ++end;
    // `next` is kept before trailing blank lines are cut, so the loop steps over them while the
    // value never sees them. With a key at index 1, items at 2 and 3, a blank at 4 and a key at 5,
    // `next` is 5 and the continuation is 2 to 3.
    std::size_t next = end;
    while (end > entry_line + 1 && text::is_blank(lines[end - 1])) --end;
    std::vector<std::string_view> continuation(lines.begin() + static_cast<std::ptrdiff_t>(entry_line + 1),
                                               lines.begin() + static_cast<std::ptrdiff_t>(end));
    k = next;
    std::string_view first = lines[entry_line];
    // Skipped only after its continuation was gathered, so indented lines under a comment go with
    // it.
    if (begins_comment(first)) continue;
    std::size_t line_number = entry_line + 1;
    auto kv = split_key_value(first);
    if (!kv) {
      fm.warnings.push_back(ImportWarning{WarningKind::FrontMatterKeyIgnored, line_number, std::nullopt,
                                          "Line " + std::to_string(line_number) +
                                              " of the front matter is not `key: value`, so it was left out of "
                                              "the book.",
                                          std::nullopt});
      continue;
    }
    const std::string& key = kv->first;
    FrontMatterField field = front_matter_key(key);
    if (field == FrontMatterField::Unknown) {
      push_key_warning(fm, line_number, key, unknown_key_message(key));
      continue;
    }
    auto values = read_value(kv->second, continuation);
    if (!values) {
      push_key_warning(fm, line_number, key, unreadable_message(key));
      continue;
    }
    // Authors are added one by one. Any other field holds one text, so `[a, b]` becomes "a, b",
    // and an empty list leaves the field as it was.
    if (field == FrontMatterField::Author) {
      for (const auto& v : *values) set_front_matter_field(fm, field, v);
    } else if (!values->empty()) {
      std::string joined;
      for (std::size_t i = 0; i < values->size(); ++i) {
        if (i > 0) joined += ", ";
        joined += (*values)[i];
      }
      set_front_matter_field(fm, field, joined);
    }
  }
  fm.body_start = close + 1;
}

// Reads `key: value` lines from the very top with no fence around them. The first blank line, "#"
// line, line without a colon or unknown key ends the run and stays in the body, without a warning:
// two known keys and then a blank line give a `body_start` of 2. Values are not unquoted here.
void read_bare(FrontMatter& fm, const Lines& lines) {
  std::size_t k = 0;
  for (; k < lines.size(); ++k) {
    std::string_view t = text::trim_white_space(lines[k]);
    if (t.empty() || t.starts_with("#")) break;
    std::size_t colon = t.find(':');
    if (colon == std::string_view::npos) break;
    FrontMatterField field = front_matter_key(t.substr(0, colon));
    if (field == FrontMatterField::Unknown) break;
    set_front_matter_field(fm, field, t.substr(colon + 1));
  }
  fm.body_start = k;
}

}  // namespace

// Returns the key without its quotes, and the raw value as a view into `line`, so the value must
// not outlive that text.
std::optional<std::pair<std::string, std::string_view>> split_key_value(std::string_view line) {
  if (line.empty()) return std::nullopt;
  char c0 = line[0];
  if (c0 == '[' || c0 == '{' || c0 == ' ' || c0 == '\t' || c0 == '#' || c0 == '-') return std::nullopt;
  std::size_t colon = std::string_view::npos;
  for (std::size_t k = 0; k < line.size(); ++k) {
    if (line[k] != ':') continue;
    // Only a colon before a space, a tab or the line's end separates the key, so "12:30 start" is
    // not an entry.
    if (k + 1 == line.size() || line[k + 1] == ' ' || line[k + 1] == '\t') {
      colon = k;
      break;
    }
  }
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view key = text::trim_white_space(line.substr(0, colon));
  while (!key.empty() && (key.front() == '"' || key.front() == '\'')) key.remove_prefix(1);
  while (!key.empty() && (key.back() == '"' || key.back() == '\'')) key.remove_suffix(1);
  std::size_t chars = 0;
  for (text::Utf8Char ch : text::Utf8Chars(key)) {
    (void)ch;
    ++chars;
  }
  // The limit counts characters, not bytes, so keys in any script get the same room. It also keeps
  // a long sentence with a colon from passing as an entry.
  if (chars < 1 || chars > 60) return std::nullopt;
  return std::make_pair(std::string(key), line.substr(colon + 1));
}

// Turns the written form of a value into its text. A quoted value ends at its closing quote and
// what follows is dropped; if that quote is missing, the rest is taken.
std::string scalar_value(std::string_view value) {
  std::string_view t = text::trim_white_space(value);
  if (t.empty()) return {};
  std::string out;
  if (t.front() == '\'') {
    for (std::size_t k = 1; k < t.size(); ++k) {
      if (t[k] == '\'') {
        // Inside single quotes a doubled quote stands for one, so `'it''s'` gives "it's".
        if (k + 1 < t.size() && t[k + 1] == '\'') {
          out += '\'';
          ++k;
          continue;
        }
        break;
      }
      out += t[k];
    }
    return out;
  }
  if (t.front() == '"') {
    for (std::size_t k = 1; k < t.size(); ++k) {
      char c = t[k];
      if (c == '"') break;
      if (c == '\\') {
        if (k + 1 == t.size()) break;
        char e = t[++k];
        // Only \n and \t have a meaning of their own; any other escaped character stands for
        // itself, which is how `\"` gives a quote.
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        continue;
      }
      out += c;
    }
    return out;
  }
  // In plain text a "#" starts a comment only after a space or tab: "C# notes # draft" gives "C#
  // notes".
  std::size_t cut = t.size();
  for (std::size_t k = 0; k + 1 < t.size(); ++k) {
    if ((t[k] == ' ' || t[k] == '\t') && t[k + 1] == '#') {
      cut = k;
      break;
    }
  }
  return std::string(text::trim_white_space(t.substr(0, cut)));
}

std::string join_values(const std::vector<std::string_view>& lines) {
  std::string out;
  for (auto l : lines) {
    std::string_view t = text::trim_white_space(l);
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out.append(t);
  }
  return out;
}

void set_front_matter_field(FrontMatter& fm, FrontMatterField field, std::string_view value) {
  std::string_view t = text::trim_white_space(value);
  // An empty value changes nothing, so it cannot erase one set earlier. Otherwise a repeated key
  // replaces the old value, except for authors, which add up.
  if (t.empty()) return;
  // The dedication leaves before the words are rejoined, so it keeps its line breaks. In the other
  // fields each run of white space becomes one space.
  if (field == FrontMatterField::Dedication) {
    fm.dedication = std::string(t);
    return;
  }
  std::string words;
  for (std::string_view w : split_words(t)) {
    if (!words.empty()) words += ' ';
    words.append(w);
  }
  model::Metadata& m = fm.metadata;
  switch (field) {
    case FrontMatterField::Title: m.title = words; break;
    case FrontMatterField::Subtitle: m.subtitle = words; break;
    case FrontMatterField::Author: m.authors.push_back(words); break;
    case FrontMatterField::Lang:
      m.lang = words;
      // Tells a language the text gave from the default, even when both are "en".
      fm.language_given = true;
      break;
    case FrontMatterField::Publisher: m.publisher = words; break;
    case FrontMatterField::Copyright: m.copyright = words; break;
    default: break;
  }
}

FrontMatter parse_front_matter(const Lines& lines) {
  FrontMatter fm;
  // Set before any entry is read, so that a `lang` entry can replace it.
  fm.metadata.lang = "en";
  std::size_t close = 0;
  if (block_form_applies(lines, close)) {
    read_block(fm, lines, close);
  } else {
    read_bare(fm, lines);
  }
  return fm;
}

}  // namespace marrowleaf::import::markdown

namespace marrowleaf::import {

FrontMatterField front_matter_key(std::string_view key) {
  std::string k = text::ascii_lower(text::trim_white_space(key));
  if (k == "title") return FrontMatterField::Title;
  if (k == "subtitle") return FrontMatterField::Subtitle;
  if (k == "author") return FrontMatterField::Author;
  if (k == "lang" || k == "language") return FrontMatterField::Lang;
  if (k == "publisher") return FrontMatterField::Publisher;
  if (k == "copyright" || k == "rights") return FrontMatterField::Copyright;
  if (k == "dedication") return FrontMatterField::Dedication;
  return FrontMatterField::Unknown;
}

// The words are views into `t` and are valid only as long as its text.
std::vector<std::string_view> split_words(std::string_view t) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t at = 0; at < t.size();) {
    text::Utf8Char c = text::decode_utf8(t, at);
    if (text::is_white_space(c.code_point)) {
      if (start != std::string_view::npos) words.push_back(t.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
    // Moves by whole characters, so white space of several bytes is recognised and no character is
    // split.
    at += c.length;
  }
  // A word that runs to the end has no white space after it to close it.
  if (start != std::string_view::npos) words.push_back(t.substr(start));
  return words;
}

}  // namespace marrowleaf::import
