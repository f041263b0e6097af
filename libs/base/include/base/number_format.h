// Shortest round-trip text of floats, in the one layout every JSON text and message of the
// system uses: whole numbers keep ".0" (6.0), very small and very large magnitudes take an
// exponent without "+" or padding (1e-7, 1e16, 1.5e300). Locale-independent.
#pragma once

#include <cstddef>
#include <string>

namespace marrowleaf::base {

// Longest text the writers below produce, with room to spare.
inline constexpr std::size_t kMaxFloatText = 32;

// Writes the text of a finite value at `out` (at least kMaxFloatText bytes) and returns the
// end of what was written. A 64-bit value is laid out as a whole number up to 16 digits and
// as a plain fraction down to 0.0000x; a 32-bit one up to 13 digits and down to 0.00000x.
// A value that is not finite has no JSON form and is written "null".
char* write_f64(double value, char* out);
char* write_f32(float value, char* out);

std::string format_f64(double value);
std::string format_f32(float value);

}  // namespace marrowleaf::base
