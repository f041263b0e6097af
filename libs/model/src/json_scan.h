// The JSON text scanner shared by parse() and parse_document(): one loop over the bytes, without
// recursion, that checks the syntax and reports values to a builder. Errors name the byte where
// they are found, counted the way the system's messages have always counted them.
#pragma once

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "model/json_text.h"

namespace marrowleaf::model::json::detail {

enum class Code : std::uint8_t {
  EofList,
  EofObject,
  EofString,
  EofValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedIdent,
  ExpectedValue,
  KeyMustBeString,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicode,
  ControlCharacter,
  LoneLeadingSurrogate,
  UnexpectedEndOfHexEscape,
  TrailingComma,
  TrailingCharacters,
  RecursionLimit,
  MemoryLimit,  // a builder with a limit has spent it
};

std::string_view message(Code code);

// The position for an error whose index is `index`: the number of bytes read when it arose.
// The column is that of the byte before the index; right after a line feed it is 0 on the next
// line, and for empty input it is line 1 column 0.
Position position_of_index(std::string_view text, std::size_t index);

ParseError make_error(std::string_view text, Code code, std::size_t index);

inline constexpr int kMaxDepth = static_cast<int>(kMaxParseDepth);

// Builder concept (all offsets are byte offsets into the text):
//   null(start, end), boolean(b, start, end), unsigned_number(u, start, end),
//   negative_number(i, start, end), float_number(f, start, end), string(sv, start, end),
//   begin_array(start), end_array(end), begin_object(start), key(sv, start, end), end_object(end)
template <typename Builder>
class Scanner {
 public:
  Scanner(std::string_view text, Builder& builder)
      : s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()), b_(builder) {}

  // True on success; otherwise code() and index() describe the error.
  bool run();
  Code code() const { return code_; }
  std::size_t index() const { return index_; }

 private:
  // An error at the byte at offset p that has not been read yet (or the end of the text).
  bool fail_at(Code c, std::size_t p) {
    code_ = c;
    index_ = p < n_ ? p + 1 : n_;
    return false;
  }
  // An error found once `index` bytes have been read.
  bool fail_after(Code c, std::size_t index) {
    code_ = c;
    index_ = index;
    return false;
  }

  void skip_ws() {
    while (i_ + 8 <= n_) {
      std::uint64_t w;
      std::memcpy(&w, s_ + i_, 8);
      if (w != 0x2020202020202020ULL) break;
      i_ += 8;
    }
    while (i_ < n_) {
      unsigned char c = s_[i_];
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        ++i_;
      } else {
        break;
      }
    }
  }

  bool ident(const char* rest);
  bool number();
  bool string(bool is_key);
  bool escape();
  bool hex4(std::uint32_t& out);
  bool float_from_text(std::size_t start, bool negative, std::size_t int_digits,
                       std::int64_t exponent);

  const unsigned char* s_;
  std::size_t n_;
  std::size_t i_ = 0;
  Builder& b_;
  Code code_ = Code::EofValue;
  std::size_t index_ = 0;
  std::string scratch_;
};

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The word-at-a-time scan of strings finds the first special byte by the lowest set bit.
static_assert(std::endian::native == std::endian::little);

// Bytes of a 64-bit word that are a quotation mark, a backslash, a control character or not
// ASCII: the high bit of each such byte is set (and possibly of bytes above the first one).
inline std::uint64_t special_bytes(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  std::uint64_t q = w ^ (ones * '"');
  std::uint64_t b = w ^ (ones * '\\');
  return (((q - ones) & ~q) | ((b - ones) & ~b) | ((w - ones * 0x20) & ~w) | w) & high;
}

// Length of the well-formed UTF-8 sequence at p (at most `left` bytes there), or 0.
inline std::size_t utf8_length(const unsigned char* p, std::size_t left) {
  unsigned char c = *p;
  auto cont = [&](std::size_t k) { return k < left && (p[k] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 2) return 0;
    unsigned char c1 = p[1];
    if (c == 0xE0 && c1 < 0xA0) return 0;
    if (c == 0xED && c1 > 0x9F) return 0;
    return cont(1) && cont(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 2) return 0;
    unsigned char c1 = p[1];
    if (c == 0xF0 && c1 < 0x90) return 0;
    if (c == 0xF4 && c1 > 0x8F) return 0;
    return cont(1) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

template <typename Builder>
bool Scanner<Builder>::run() {
  // One bit per open level: 1 for an object, 0 for an array.
  std::uint64_t objects[2] = {0, 0};
  int depth = 0;
  auto in_object = [&] { return (objects[(depth - 1) >> 6] >> ((depth - 1) & 63)) & 1; };
  auto set_level = [&](bool object) {
    std::uint64_t bit = std::uint64_t{1} << ((depth - 1) & 63);
    if (object) {
      objects[(depth - 1) >> 6] |= bit;
    } else {
      objects[(depth - 1) >> 6] &= ~bit;
    }
  };

value:
  if constexpr (requires(const Builder& b) { b.exhausted(); }) {
    if (b_.exhausted()) return fail_at(Code::MemoryLimit, i_);
  }
  skip_ws();
  if (i_ == n_) return fail_at(Code::EofValue, n_);
  switch (s_[i_]) {
    case '[':
      if (depth == kMaxDepth) return fail_at(Code::RecursionLimit, i_);
      ++depth;
      set_level(false);
      b_.begin_array(i_);
      ++i_;
      skip_ws();
      if (i_ == n_) return fail_at(Code::EofList, n_);
      if (s_[i_] == ']') {
        ++i_;
        --depth;
        b_.end_array(i_);
        goto after_value;
      }
      goto value;
    case '{':
      if (depth == kMaxDepth) return fail_at(Code::RecursionLimit, i_);
      ++depth;
      set_level(true);
      b_.begin_object(i_);
      ++i_;
      skip_ws();
      if (i_ == n_) return fail_at(Code::EofObject, n_);
      if (s_[i_] == '}') {
        ++i_;
        --depth;
        b_.end_object(i_);
        goto after_value;
      }
      if (s_[i_] != '"') return fail_at(Code::KeyMustBeString, i_);
      goto key;
    case '"':
      if (!string(false)) return false;
      goto after_value;
    case 't': {
      std::size_t start = i_++;
      if (!ident("rue")) return false;
      b_.boolean(true, start, i_);
      goto after_value;
    }
    case 'f': {
      std::size_t start = i_++;
      if (!ident("alse")) return false;
      b_.boolean(false, start, i_);
      goto after_value;
    }
    case 'n': {
      std::size_t start = i_++;
      if (!ident("ull")) return false;
      b_.null(start, i_);
      goto after_value;
    }
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      if (!number()) return false;
      goto after_value;
    default:
      return fail_at(Code::ExpectedValue, i_);
  }

key:
  // s_[i_] is the key's opening quotation mark.
  if (!string(true)) return false;
  skip_ws();
  if (i_ == n_) return fail_at(Code::EofObject, n_);
  if (s_[i_] != ':') return fail_at(Code::ExpectedColon, i_);
  ++i_;
  goto value;

after_value:
  if (depth == 0) {
    skip_ws();
    if (i_ < n_) return fail_at(Code::TrailingCharacters, i_);
    return true;
  }
  skip_ws();
  if (in_object()) {
    if (i_ == n_) return fail_at(Code::EofObject, n_);
    unsigned char c = s_[i_];
    if (c == '}') {
      ++i_;
      --depth;
      b_.end_object(i_);
      goto after_value;
    }
    if (c != ',') return fail_at(Code::ExpectedObjectCommaOrEnd, i_);
    ++i_;
    skip_ws();
    if (i_ == n_) return fail_at(Code::EofValue, n_);
    if (s_[i_] == '"') goto key;
    if (s_[i_] == '}') return fail_at(Code::TrailingComma, i_);
    return fail_at(Code::KeyMustBeString, i_);
  } else {
    if (i_ == n_) return fail_at(Code::EofList, n_);
    unsigned char c = s_[i_];
    if (c == ']') {
      ++i_;
      --depth;
      b_.end_array(i_);
      goto after_value;
    }
    if (c != ',') return fail_at(Code::ExpectedListCommaOrEnd, i_);
    ++i_;
    skip_ws();
    if (i_ == n_) return fail_at(Code::EofValue, n_);
    if (s_[i_] == ']') return fail_at(Code::TrailingComma, i_);
    goto value;
  }
}

template <typename Builder>
bool Scanner<Builder>::ident(const char* rest) {
  for (; *rest; ++rest) {
    if (i_ == n_) return fail_after(Code::EofValue, n_);
    if (s_[i_++] != static_cast<unsigned char>(*rest)) return fail_after(Code::ExpectedIdent, i_);
  }
  return true;
}

template <typename Builder>
bool Scanner<Builder>::number() {
  auto digit = [&](std::size_t k) { return k < n_ && is_digit(s_[k]); };
  std::size_t start = i_;
  bool negative = s_[i_] == '-';
  if (negative) ++i_;
  if (i_ == n_) return fail_after(Code::EofValue, n_);
  unsigned char first = s_[i_++];
  if (!is_digit(first)) return fail_after(Code::InvalidNumber, i_);

  std::uint64_t value = first - '0';
  bool fits = true;  // the integer part fits into 64 bits
  bool nonzero = first != '0';
  std::size_t int_digits = 1;
  if (first == '0') {
    if (digit(i_)) return fail_at(Code::InvalidNumber, i_);
  } else {
    while (digit(i_)) {
      unsigned d = s_[i_] - '0';
      if (fits && (value > UINT64_MAX / 10 || (value == UINT64_MAX / 10 && d > UINT64_MAX % 10))) {
        fits = false;
      }
      if (fits) value = value * 10 + d;
      ++int_digits;
      ++i_;
    }
  }

  bool is_float = !fits;
  if (i_ < n_ && s_[i_] == '.') {
    is_float = true;
    ++i_;
    std::size_t fraction_start = i_;
    while (digit(i_)) {
      nonzero |= s_[i_] != '0';
      ++i_;
    }
    if (i_ == fraction_start) {
      return fail_at(i_ < n_ ? Code::InvalidNumber : Code::EofValue, i_);
    }
  }
  std::int64_t exponent = 0;
  if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
    is_float = true;
    ++i_;
    bool exp_negative = false;
    if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) exp_negative = s_[i_++] == '-';
    if (i_ == n_) return fail_after(Code::EofValue, n_);
    unsigned char e = s_[i_++];
    if (!is_digit(e)) return fail_after(Code::InvalidNumber, i_);
    std::int32_t exp = e - '0';
    while (digit(i_)) {
      std::int32_t d = s_[i_++] - '0';
      if (exp > INT32_MAX / 10 || (exp == INT32_MAX / 10 && d > INT32_MAX % 10)) {
        // An exponent past 32 bits: infinite unless the digits are all zero or it is negative.
        if (nonzero && !exp_negative) return fail_after(Code::NumberOutOfRange, i_);
        while (digit(i_)) ++i_;
        b_.float_number(negative ? -0.0 : 0.0, start, i_);
        return true;
      }
      exp = exp * 10 + d;
    }
    exponent = exp_negative ? -std::int64_t{exp} : std::int64_t{exp};
  }

  if (!is_float) {
    if (!negative) {
      b_.unsigned_number(value, start, i_);
    } else if (value == 0) {
      b_.float_number(-0.0, start, i_);
    } else if (value <= std::uint64_t{1} << 63) {
      b_.negative_number(static_cast<std::int64_t>(0 - value), start, i_);
    } else {
      b_.float_number(-static_cast<double>(value), start, i_);
    }
    return true;
  }
  return float_from_text(start, negative, int_digits, exponent);
}

// Correctly rounded conversion of the number text [start, i_). Magnitudes below the smallest
// subnormal read as zero; only those past the largest float are refused.
template <typename Builder>
bool Scanner<Builder>::float_from_text(std::size_t start, bool negative, std::size_t int_digits,
                                       std::int64_t exponent) {
  const char* first = reinterpret_cast<const char*>(s_ + start);
  const char* last = reinterpret_cast<const char*>(s_ + i_);
  double d = 0;
  auto [ptr, ec] = std::from_chars(first, last, d);
  if (ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow by the decimal magnitude of the leading digit.
    std::int64_t magnitude = exponent;
    if (s_[start + negative] != '0') {
      magnitude += static_cast<std::int64_t>(int_digits);
    } else {
      std::size_t k = start + negative + 1;  // past the "0"
      if (k < i_ && s_[k] == '.') ++k;
      while (k < i_ && s_[k] == '0') {
        --magnitude;
        ++k;
      }
    }
    if (magnitude > 0) return fail_after(Code::NumberOutOfRange, i_);
    d = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != last) {
    return fail_after(Code::InvalidNumber, i_);
  } else if (d - d != 0) {  // infinite
    return fail_after(Code::NumberOutOfRange, i_);
  }
  b_.float_number(d, start, i_);
  return true;
}

template <typename Builder>
bool Scanner<Builder>::hex4(std::uint32_t& out) {
  if (n_ - i_ < 4) return fail_after(Code::EofString, n_);
  std::uint32_t v = 0;
  bool good = true;
  for (int k = 0; k < 4; ++k) {
    unsigned char c = s_[i_ + k];
    unsigned h;
    if (c >= '0' && c <= '9') {
      h = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      h = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      h = c - 'A' + 10;
    } else {
      good = false;
      h = 0;
    }
    v = (v << 4) | h;
  }
  i_ += 4;
  if (!good) return fail_after(Code::InvalidEscape, i_);
  out = v;
  return true;
}

// s_[i_] is the backslash; appends the decoded character to scratch_.
template <typename Builder>
bool Scanner<Builder>::escape() {
  ++i_;
  if (i_ == n_) return fail_after(Code::EofString, n_);
  unsigned char c = s_[i_++];
  switch (c) {
    case '"': scratch_.push_back('"'); return true;
    case '\\': scratch_.push_back('\\'); return true;
    case '/': scratch_.push_back('/'); return true;
    case 'b': scratch_.push_back('\b'); return true;
    case 'f': scratch_.push_back('\f'); return true;
    case 'n': scratch_.push_back('\n'); return true;
    case 'r': scratch_.push_back('\r'); return true;
    case 't': scratch_.push_back('\t'); return true;
    case 'u': break;
    default: return fail_after(Code::InvalidEscape, i_);
  }
  std::uint32_t cp;
  if (!hex4(cp)) return false;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_after(Code::LoneLeadingSurrogate, i_);
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A leading surrogate must be followed by an escaped trailing one.
    for (unsigned char expected : {'\\', 'u'}) {
      if (i_ == n_) return fail_after(Code::EofString, n_);
      if (s_[i_++] != expected) return fail_after(Code::UnexpectedEndOfHexEscape, i_);
    }
    std::uint32_t low;
    if (!hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail_after(Code::LoneLeadingSurrogate, i_);
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  base::unicode::append_utf8(scratch_, static_cast<char32_t>(cp));
  return true;
}

// s_[i_] is the opening quotation mark. Text that is not UTF-8 is reported at the closing
// quotation mark, once the string is known to be otherwise well-formed.
template <typename Builder>
bool Scanner<Builder>::string(bool is_key) {
  std::size_t open = i_++;
  std::size_t run = i_;  // first byte not yet copied into scratch_
  bool escaped = false;
  bool bad_utf8 = false;
  for (;;) {
    while (i_ + 8 <= n_) {
      std::uint64_t w;
      std::memcpy(&w, s_ + i_, 8);
      std::uint64_t m = special_bytes(w);
      if (m != 0) {
        i_ += static_cast<std::size_t>(__builtin_ctzll(m)) / 8;
        break;
      }
      i_ += 8;
    }
    if (i_ == n_) return fail_after(Code::EofString, n_);
    unsigned char c = s_[i_];
    if (c == '"') break;
    if (c == '\\') {
      if (!escaped) {
        scratch_.clear();
        escaped = true;
      }
      scratch_.append(reinterpret_cast<const char*>(s_ + run), i_ - run);
      if (!escape()) return false;
      run = i_;
    } else if (c < 0x20) {
      return fail_after(Code::ControlCharacter, i_ + 1);
    } else if (c >= 0x80) {
      std::size_t len = utf8_length(s_ + i_, n_ - i_);
      if (len == 0) {
        bad_utf8 = true;
        len = 1;
      }
      i_ += len;
    } else {
      ++i_;  // an ordinary byte in the tail shorter than a word
    }
  }
  std::size_t close = i_++;
  if (bad_utf8) return fail_after(Code::InvalidUnicode, i_);
  std::string_view text;
  if (escaped) {
    scratch_.append(reinterpret_cast<const char*>(s_ + run), close - run);
    text = scratch_;
  } else {
    text = std::string_view(reinterpret_cast<const char*>(s_ + open + 1), close - open - 1);
  }
  if (is_key) {
    b_.key(text, open, i_);
  } else {
    b_.string(text, open, i_);
  }
  return true;
}

}  // namespace marrowleaf::model::json::detail
