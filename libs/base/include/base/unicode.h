// Unicode helpers shared by the model, the importers and the EPUB writer: UTF-8 decoding and
// encoding, and the character classes that text rules use, always by Unicode property (through
// ICU in the implementation), never by the C locale.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace marrowleaf::base::unicode {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One character of a UTF-8 text: its scalar value and the bytes it takes.
struct Utf8Char {
  char32_t code_point;
  std::size_t offset;  // byte offset of its first byte
  std::size_t length;  // number of bytes, at least 1
};

// Decodes the character starting at byte `offset` (which must be < text.size()). An ill-formed
// sequence gives U+FFFD over its maximal ill-formed part (at least one byte), so a walk always
// advances; callers that must not lose bytes copy text.substr(offset, length) instead.
Utf8Char decode_utf8(std::string_view text, std::size_t offset);

// Appends the UTF-8 form of a scalar value; a surrogate or a value past U+10FFFF as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// The characters of a UTF-8 text in order: `for (Utf8Char c : Utf8Chars(text))`.
class Utf8Chars {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Utf8Char;
    using difference_type = std::ptrdiff_t;
    using pointer = const Utf8Char*;
    using reference = const Utf8Char&;

    iterator() = default;
    iterator(std::string_view text, std::size_t offset) : text_(text) { load(offset); }
    reference operator*() const { return current_; }
    pointer operator->() const { return &current_; }
    iterator& operator++() {
      load(current_.offset + current_.length);
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return current_.offset == other.current_.offset; }

   private:
    void load(std::size_t offset) {
      current_ = offset < text_.size() ? decode_utf8(text_, offset) : Utf8Char{0, text_.size(), 0};
    }
    std::string_view text_;
    Utf8Char current_{0, 0, 0};
  };

  explicit Utf8Chars(std::string_view text) : text_(text) {}
  iterator begin() const { return iterator(text_, 0); }
  iterator end() const { return iterator(text_, text_.size()); }

 private:
  std::string_view text_;
};

// The Unicode White_Space property: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. A no-break space is white space; a
// zero-width space (U+200B) is not.
constexpr bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

constexpr bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// A letter: the Unicode Alphabetic property.
bool is_alphabetic(char32_t c);
// The Unicode Lowercase and Uppercase properties.
bool is_lower_case(char32_t c);
bool is_upper_case(char32_t c);
// The simple (one-to-one) case mappings of one character.
char32_t simple_lower(char32_t c);
char32_t simple_upper(char32_t c);
// A number: the general categories Nd, Nl and No.
bool is_number(char32_t c);
inline bool is_letter_or_number(char32_t c) { return is_alphabetic(c) || is_number(c); }

// The text without White_Space characters at either end, or at one end (views into the same
// bytes).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// True when the bytes are well-formed UTF-8 (no surrogates, overlong forms or stray bytes).
bool is_valid_utf8(std::string_view bytes);

// Full Unicode lower-casing in the root locale (no language's special rules); ill-formed bytes
// become U+FFFD.
std::string lower_case(std::string_view text);
// Lower-casing of A to Z only, for keywords and tags.
std::string ascii_lower(std::string_view text);
// Equal once A to Z are lower-cased.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace marrowleaf::base::unicode
