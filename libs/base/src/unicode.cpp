// UTF-8 walking and Unicode character properties, over ICU's UTF-8 macros and property tables.
#include "base/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace marrowleaf::base::unicode {

// Walks, checks and changes UTF-8 text held in plain byte strings. Decoding turns broken sequences
// into a replacement character and moves on, and the trimming functions walk by it; is_valid_utf8
// instead stops at the first broken sequence. The property and case functions answer for ASCII
// directly and ask ICU's tables for the rest. The trimming functions return views into the
// caller's text, which must outlive them.
Utf8Char decode_utf8(std::string_view text, std::size_t offset) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // ICU's macros index with int32_t; a character is at most four bytes, so a window suffices.
  std::size_t window = text.size() - offset;
  // The offset must lie below text.size(): past the end the subtraction wraps round, and the macro
  // reads its first byte without checking the length.
  if (window > 4) window = 4;
  const std::uint8_t* s = bytes + offset;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(window);
  UChar32 c = 0;
  // Even a broken sequence moves i by at least one byte, so loops that add the returned length
  // come to an end.
  U8_NEXT_OR_FFFD(s, i, length, c);
  return Utf8Char{static_cast<char32_t>(c), offset, static_cast<std::size_t>(i)};
}

void append_utf8(std::string& out, char32_t code_point) {
  char32_t c = code_point;
  // Surrogates and values past U+10FFFF have no UTF-8 form.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC: 0x20AC >> 12 is 2, the middle six bits are 2 and the low six are
    // 0x2C.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_lower_case(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE) != 0;
}

char32_t simple_lower(char32_t c) {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

// One character maps to one character, so "ß", whose full upper case is "SS", comes back
// unchanged.
char32_t simple_upper(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') ? c - 32 : c;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

bool is_upper_case(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0;
}

// Counts letter-like and other numbers as well as decimal digits, so "Ⅷ" and "½" are numbers too.
bool is_number(char32_t c) {
  if (c < 0x80) return is_ascii_digit(c);
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

std::string_view trim_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Utf8Char c = decode_utf8(text, begin);
    if (!is_white_space(c.code_point)) break;
    begin += c.length;
  }
  return text.substr(begin);
}

std::string_view trim_end(std::string_view text) {
  // The usual end, ASCII, is settled from the back; before a character that is not ASCII the
  // rest is walked forward, so that broken UTF-8 ends where decoding says.
  std::size_t back = text.size();
  // A byte below 0x80 is never part of a longer sequence, so it can be judged without decoding
  // what comes before it.
  while (back > 0 && static_cast<unsigned char>(text[back - 1]) < 0x80) {
    if (!is_white_space(static_cast<char32_t>(text[back - 1]))) return text.substr(0, back);
    --back;
  }
  text = text.substr(0, back);
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    Utf8Char c = decode_utf8(text, at);
    at += c.length;
    // The end moves only past characters that are not white space, so spaces inside the text stay
    // and those after the last such character drop off.
    if (!is_white_space(c.code_point)) end = at;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) { return trim_end(trim_start(text)); }

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t offset = 0; offset < bytes.size();) {
    // Runs of ASCII, most of a book, are passed eight bytes at a time.
    if (bytes.size() - offset >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, s + offset, 8);
      // The mask tests the top bit of each of the eight bytes, so the machine's byte order does
      // not matter.
      if ((word & 0x8080808080808080ULL) == 0) {
        offset += 8;
        continue;
      }
    }
    if (s[offset] < 0x80) {
      ++offset;
      continue;
    }
    std::size_t window = bytes.size() - offset;
    if (window > 4) window = 4;
    std::int32_t i = 0;
    UChar32 c = 0;
    // U8_NEXT gives a negative value for a broken or cut-off sequence, where the FFFD form would
    // look the same as a real U+FFFD in the text.
    U8_NEXT(s + offset, i, static_cast<std::int32_t>(window), c);
    if (c < 0) return false;
    offset += static_cast<std::size_t>(i);
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of longer UTF-8 sequences are outside A to Z whether char is signed or not, so they
    // pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  // ASCII lower-casing keeps the length, so texts of different sizes are told apart without making
  // copies.
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

std::string lower_case(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return ascii_lower(text);
  // ICU's string lengths are 32-bit: a text past 1 GiB (none that a book holds) is lower-cased
  // in pieces split at character boundaries.
  std::string out;
  out.reserve(text.size());
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  for (std::size_t begin = 0; begin < text.size();) {
    // A cut may fall inside a character; its continuation bytes then join this piece, as ICU would
    // turn both halves into U+FFFD.
    std::size_t end = begin + kPiece < text.size() ? begin + kPiece : text.size();
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data() + begin, static_cast<std::int32_t>(end - begin)));
    // The root locale keeps the result the same everywhere: under Turkish rules "I" would become a
    // dotless "ı". The length may change, as "İ" grows from two bytes to three.
    u.toLower(icu::Locale::getRoot());
    // toUTF8String appends, which joins the pieces in order.
    u.toUTF8String(out);
    begin = end;
  }
  return out;
}

}  // namespace marrowleaf::base::unicode
