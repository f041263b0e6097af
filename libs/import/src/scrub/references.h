// Character references as HTML writes them, which the anonymised Markdown copy keeps as written:
// "&shy;" is the reader's soft hyphen, and any other is text the copy must not turn into a
// reference that was never written (or into none).
#pragma once

#include <cstddef>
#include <string_view>

namespace marrowleaf::import::scrub {

// A name of HTML's named character references ("shy", "eacute", "hairsp").
bool is_named_reference(std::string_view name);

// The length of the character reference whose "&" stands at `at`, or 0 when none begins there:
// "&" with a name of HTML's list, "#" and decimal digits, or "#x" (or "#X") and hexadecimal
// digits, then ";". References are ASCII, so bytes and characters read alike.
template <typename Char>
std::size_t reference_length(std::basic_string_view<Char> text, std::size_t at) {
  auto is_digit = [](Char c) { return c >= '0' && c <= '9'; };
  auto is_hex = [&](Char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  auto is_name = [&](Char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (at >= text.size() || text[at] != '&') return 0;
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t digits = i;
    while (i < text.size() && (hex ? is_hex(text[i]) : is_digit(text[i]))) ++i;
    return i > digits && i < text.size() && text[i] == ';' ? i + 1 - at : 0;
  }
  // The longest name of the list has 31 characters.
  char name[32];
  std::size_t length = 0;
  while (i < text.size() && is_name(text[i]) && length < sizeof name) name[length++] = static_cast<char>(text[i++]);
  if (length == 0 || i >= text.size() || text[i] != ';' || !is_named_reference(std::string_view(name, length))) return 0;
  return i + 1 - at;
}

// Whether the reference at `at` (of that length) is the soft hyphen "&shy;".
template <typename Char>
bool is_soft_hyphen_reference(std::basic_string_view<Char> text, std::size_t at, std::size_t length) {
  constexpr std::string_view kShy = "&shy;";
  if (length != kShy.size()) return false;
  for (std::size_t k = 0; k < length; ++k) {
    if (text[at + k] != static_cast<Char>(kShy[k])) return false;
  }
  return true;
}

}  // namespace marrowleaf::import::scrub
