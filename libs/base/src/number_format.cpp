// Float layout over std::to_chars: to_chars finds the shortest digits that read back as the
// same value; the layout (fixed or exponent form, ".0" on whole numbers) is decided here.
#include "base/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace marrowleaf::base {

namespace {

// Lays out `digits` (n significant digits d1d2…dn, no leading zero) times 10^(kk - n), so that
// 10^(kk-1) <= |value| < 10^kk. `max_whole` is the largest kk written without an exponent;
// `min_fraction` the smallest kk written as "0.000ddd".
char* lay_out(bool negative, const char* digits, int n, int kk, int max_whole, int min_fraction,
              char* out) {
  if (negative) *out++ = '-';
  int k = kk - n;
  if (k >= 0 && kk <= max_whole) {
    // 1234e7 -> 12340000000.0
    std::memcpy(out, digits, n);
    out += n;
    for (int i = n; i < kk; ++i) *out++ = '0';
    *out++ = '.';
    *out++ = '0';
  } else if (kk > 0 && kk <= max_whole) {
    // 1234e-2 -> 12.34
    std::memcpy(out, digits, kk);
    out += kk;
    *out++ = '.';
    std::memcpy(out, digits + kk, n - kk);
    out += n - kk;
  } else if (kk > min_fraction && kk <= 0) {
    // 1234e-6 -> 0.001234
    *out++ = '0';
    *out++ = '.';
    for (int i = kk; i < 0; ++i) *out++ = '0';
    std::memcpy(out, digits, n);
    out += n;
  } else {
    // 1e30, 1234e30 -> 1.234e33
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, n - 1);
      out += n - 1;
    }
    *out++ = 'e';
    out = std::to_chars(out, out + 8, kk - 1).ptr;
  }
  return out;
}

// Splits to_chars' scientific text ("-1.2345e+20") into its digits and decimal exponent.
template <typename F>
char* write_float(F value, int max_whole, int min_fraction, char* out) {
  if (!std::isfinite(value)) {
    // No JSON form: written as null, as JSON serialisers do.
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  if (value == 0) {
    const char* zero = std::signbit(value) ? "-0.0" : "0.0";
    std::size_t len = std::strlen(zero);
    std::memcpy(out, zero, len);
    return out + len;
  }
  char sci[kMaxFloatText];
  char* end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* p = sci;
  bool negative = *p == '-';
  if (negative) ++p;
  char digits[24];
  int n = 0;
  digits[n++] = *p++;
  if (*p == '.') {
    ++p;
    while (*p != 'e') digits[n++] = *p++;
  }
  ++p;  // 'e'
  int exponent = 0;
  if (*p == '+') ++p;
  std::from_chars(p, end, exponent);
  return lay_out(negative, digits, n, exponent + 1, max_whole, min_fraction, out);
}

}  // namespace

char* write_f64(double value, char* out) { return write_float(value, 16, -5, out); }

char* write_f32(float value, char* out) { return write_float(value, 13, -6, out); }

std::string format_f64(double value) {
  char buf[kMaxFloatText];
  return std::string(buf, write_f64(value, buf));
}

std::string format_f32(float value) {
  char buf[kMaxFloatText];
  return std::string(buf, write_f32(value, buf));
}

}  // namespace marrowleaf::base
