// SipHash-1-3 with the zero key: known values, and streamed input hashing like the whole.
#include "base/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace marrowleaf::base {
namespace {

TEST(SipHash13, KnownValuesWithZeroKey) {
  EXPECT_EQ(siphash13(""), 0xd1fba762150c532cULL);
  EXPECT_EQ(siphash13("a"), 0x407448d2b89b1813ULL);
  EXPECT_EQ(siphash13("abc"), 0xc03bc3a0042630f2ULL);
}

TEST(SipHash13, StreamedPiecesEqualTheConcatenation) {
  std::string text;
  for (int i = 0; i < 41; ++i) text.push_back(static_cast<char>('a' + i % 26));
  const std::uint64_t whole = siphash13(text);
  for (std::size_t a = 0; a <= text.size(); ++a) {
    for (std::size_t b = a; b <= text.size(); b += 3) {
      SipHash13 h;
      h.update(std::string_view(text).substr(0, a));
      h.update(std::string_view(text).substr(a, b - a));
      h.update({});
      h.update(std::string_view(text).substr(b));
      ASSERT_EQ(h.finish(), whole) << a << " " << b;
    }
  }
  // Byte by byte, and the length counts past 255 bytes.
  std::string long_text(300, 'x');
  SipHash13 h;
  for (char c : long_text) h.update(std::string_view(&c, 1));
  EXPECT_EQ(h.finish(), siphash13(long_text));
  EXPECT_NE(siphash13(long_text), siphash13(long_text.substr(44)));
}

}  // namespace
}  // namespace marrowleaf::base
