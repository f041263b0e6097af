// The style reduction of the e-book's SVG pictures: one forward scan that finds the structure
// (strings, comments and escapes passed over), then each piece judged with its escapes undone
// and written back plain, so that what is judged is exactly what a reading system reads.
#include "svg_css.h"

#include <optional>
#include <vector>

#include "base/unicode.h"
#include "svg_names.h"

namespace marrowleaf::epub {

namespace {

bool is_css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_ident_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return base::unicode::is_ascii_letter(u) || base::unicode::is_ascii_digit(u) || c == '-' || c == '_' || u >= 0x80;
}

using base::unicode::ascii_lower;

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_css_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_css_space(text.back())) text.remove_suffix(1);
  return text;
}

// The functions a static picture's values use: colours, arithmetic, transforms and the filter
// effects of the filter property. url() is judged apart.
bool allowed_function(std::string_view name) {
  static constexpr std::string_view kFunctions[] = {
      "blur", "brightness", "calc", "clamp", "color", "contrast", "device-cmyk", "drop-shadow", "grayscale",
      "hsl", "hsla", "hue-rotate", "hwb", "icc-color", "invert", "lab", "lch", "matrix", "max", "min",
      "oklab", "oklch", "opacity", "rgb", "rgba", "rotate", "saturate", "scale", "scalex", "scaley", "sepia",
      "skew", "skewx", "skewy", "translate", "translatex", "translatey"};
  const std::string name_lower = ascii_lower(name);
  for (std::string_view f : kFunctions) {
    if (f == name_lower) return true;
  }
  return false;
}

// Past a string, comment or escape that starts at `i`; `i` itself when none starts there.
std::size_t skip_token(std::string_view css, std::size_t i) {
  const char c = css[i];
  if (c == '\\') return std::min(css.size(), i + 2);
  if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
    const std::size_t close = css.find("*/", i + 2);
    return close == std::string_view::npos ? css.size() : close + 2;
  }
  if (c == '"' || c == '\'') {
    std::size_t j = i + 1;
    while (j < css.size() && css[j] != c && css[j] != '\n') j += css[j] == '\\' ? 2 : 1;
    return std::min(css.size(), j + 1);
  }
  return i;
}

// The position of the first of `stops` at nesting depth 0 from `from` on, or the end.
std::size_t find_structural(std::string_view css, std::size_t from, std::string_view stops) {
  int depth = 0;
  std::size_t i = from;
  while (i < css.size()) {
    if (const std::size_t past = skip_token(css, i); past != i) {
      i = past;
      continue;
    }
    const char c = css[i];
    if (depth == 0 && stops.find(c) != std::string_view::npos) return i;
    if (c == '(' || c == '[') ++depth;
    if ((c == ')' || c == ']') && depth > 0) --depth;
    ++i;
  }
  return css.size();
}

// The text with comments left out and escapes undone; none when an escape would end a line
// outside a string (which a reading system drops with what follows).
std::optional<std::string> unescape(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  std::size_t i = 0;
  while (i < css.size()) {
    const char c = css[i];
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      i = skip_token(css, i);
      out.push_back(' ');
      continue;
    }
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= css.size() || css[i + 1] == '\n' || css[i + 1] == '\r' || css[i + 1] == '\f') return std::nullopt;
    std::size_t j = i + 1;
    if (!is_hex(css[j])) {
      // The escaped character stands for itself: copy its whole UTF-8 sequence.
      const auto ch = base::unicode::decode_utf8(css, j);
      out.append(css.substr(j, ch.length == 0 ? 1 : ch.length));
      i = j + (ch.length == 0 ? 1 : ch.length);
      continue;
    }
    char32_t value = 0;
    while (j < css.size() && j < i + 7 && is_hex(css[j])) {
      const char h = static_cast<char>(css[j] | 0x20);  // a hex digit, lower case
      value = value * 16 + static_cast<char32_t>(h <= '9' ? h - '0' : h - 'a' + 10);
      ++j;
    }
    if (j < css.size() && css[j] == '\r' && j + 1 < css.size() && css[j + 1] == '\n') j += 2;
    else if (j < css.size() && is_css_space(css[j])) ++j;
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    base::unicode::append_utf8(out, value);
    i = j;
  }
  return out;
}

// Runs of white space as one space, none at either end.
std::string collapse_spaces(std::string_view text) {
  std::string out;
  for (const char c : trim(text)) {
    if (is_css_space(c)) {
      if (out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A selector (escapes undone) of names, classes, ids, attributes, combinators and
// pseudo-classes only, its brackets balanced and without strings: nothing in it can load, end
// the rule or make a reader see its block elsewhere.
bool plain_selector(std::string_view selector) {
  if (selector.empty()) return false;
  int round = 0, square = 0;
  for (const char c : selector) {
    const auto u = static_cast<unsigned char>(c);
    if (is_ident_char(c) || is_css_space(c)) continue;
    if (u < 0x20 || std::string_view("#.,:>+~*[]=^$|()!").find(c) == std::string_view::npos) return false;
    round += c == '(' ? 1 : c == ')' ? -1 : 0;
    square += c == '[' ? 1 : c == ']' ? -1 : 0;
    if (round < 0 || square < 0) return false;
  }
  return round == 0 && square == 0;
}

}  // namespace

bool safe_style_value(std::string_view value, bool declaration) {
  // Characters no value needs, in strings too: controls, escapes, comments, and in a
  // declaration what would end it, open a block or markup, or start an at-rule.
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || u == 0x7F || (u < 0x20 && (declaration || (c != '\t' && c != '\n' && c != '\r')))) return false;
    if (declaration && std::string_view(";{}[]<>@").find(c) != std::string_view::npos) return false;
    if (c == '/' && i + 1 < value.size() && value[i + 1] == '*') return false;
  }
  int depth = 0;
  std::size_t i = 0;
  while (i < value.size()) {
    const char c = value[i];
    if (c == '"' || c == '\'') {
      const std::size_t close = value.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      if (value.substr(i + 1, close - i - 1).find_first_of("\n\r") != std::string_view::npos) return false;
      i = close + 1;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
    if (is_ident_char(c)) {
      std::size_t end = i;
      while (end < value.size() && is_ident_char(value[end])) ++end;
      const std::string_view name = value.substr(i, end - i);
      i = end;
      if (i >= value.size() || value[i] != '(') continue;
      if (ascii_lower(name) == "url") {
        std::size_t k = i + 1;
        while (k < value.size() && is_css_space(value[k])) ++k;
        if (k < value.size() && (value[k] == '"' || value[k] == '\'')) ++k;
        if (k >= value.size() || value[k] != '#') return false;
      } else if (!allowed_function(name)) {
        return false;
      }
      continue;
    }
    ++i;
  }
  return depth == 0;
}

std::string clean_declarations(std::string_view css) {
  std::string out;
  std::size_t at = 0;
  while (at < css.size()) {
    const std::size_t end = find_structural(css, at, ";");
    const std::string_view declaration = css.substr(at, end - at);
    at = end + 1;
    const std::size_t colon = find_structural(declaration, 0, ":");
    if (colon >= declaration.size()) continue;
    const auto name = unescape(declaration.substr(0, colon));
    const auto value = unescape(declaration.substr(colon + 1));
    if (!name || !value) continue;
    const std::string property = ascii_lower(trim(*name));
    const std::string text = collapse_spaces(*value);
    if (!is_presentation_property(property) || text.empty() || !safe_style_value(text, true)) continue;
    if (!out.empty()) out += "; ";
    out += property;
    out += ": ";
    out += text;
  }
  return out;
}

std::string clean_style_sheet(std::string_view css) {
  std::string out;
  std::size_t at = 0;
  while (at < css.size()) {
    const std::size_t open = find_structural(css, at, "{;");
    if (open >= css.size()) break;
    const std::string_view prelude = css.substr(at, open - at);
    if (css[open] == ';') {  // a statement without a block: an at-rule such as @import
      at = open + 1;
      continue;
    }
    // The block runs to its matching brace; one holding another block is nested CSS.
    std::size_t close = open + 1;
    int depth = 1;
    bool nested = false;
    while (close < css.size()) {
      close = find_structural(css, close, "{}");
      if (close >= css.size()) break;
      if (css[close] == '{') {
        ++depth;
        nested = true;
      } else if (--depth == 0) {
        break;
      }
      ++close;
    }
    const std::string_view block = css.substr(open + 1, std::min(close, css.size()) - open - 1);
    at = close + 1;
    const auto selector = unescape(prelude);
    if (nested || !selector) continue;
    std::string plain = collapse_spaces(*selector);
    // Markup-like openers and closers of old style sheets are no part of a selector.
    while (plain.starts_with("<!--") || plain.starts_with("-->")) {
      plain = collapse_spaces(std::string_view(plain).substr(plain.starts_with("<!--") ? 4 : 3));
    }
    if (plain.find('@') != std::string::npos || !plain_selector(plain)) continue;
    const std::string declarations = clean_declarations(block);
    if (declarations.empty()) continue;
    out += plain;
    out += " { ";
    out += declarations;
    out += " }\n";
  }
  return out;
}

}  // namespace marrowleaf::epub
