/*
 * Checks UTF-8 decoding, encoding and validation, and the character classes, trimming and
 * lower-casing that work on such text. Ill-formed input is treated in two ways: decoding puts a
 * replacement character in its place and goes on, while validation rejects the whole string.
 * Expected strings are mostly spelled as byte escapes, so that the exact encoding is compared.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marrowleaf::base::unicode {
namespace {

TEST(Unicode, DecodesEveryLengthAndReplacesIllFormedBytes) {
  // "a", "ä" (2 bytes), "€" (3), "😀" (4), then a lone continuation byte and a truncated
  // three-byte sequence at the very end.
  std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\x80\xE2\x82";
  std::vector<Utf8Char> chars;
  for (Utf8Char c : Utf8Chars(text)) chars.push_back(c);
  ASSERT_EQ(chars.size(), 6u);
  const char32_t expected[] = {U'a', 0xE4, 0x20AC, 0x1F600, kReplacementCharacter, kReplacementCharacter};
  // The cut-off E2 82 at the end yields one replacement of length 2, not two of length 1. A
  // replacement's length is the bytes consumed from the input, not the three bytes U+FFFD would
  // take.
  const std::size_t lengths[] = {1, 2, 3, 4, 1, 2};
  std::size_t offset = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    EXPECT_EQ(chars[i].code_point, expected[i]) << i;
    EXPECT_EQ(chars[i].length, lengths[i]) << i;
    EXPECT_EQ(chars[i].offset, offset) << i;
    offset += lengths[i];
  }
  // The lengths add up to 13, the size of the text, so no byte was skipped or read twice.
  EXPECT_EQ(offset, text.size());
}

TEST(Unicode, EncodesAndRejectsNonScalars) {
  std::string out;
  // The last two are a surrogate and a value past U+10FFFF; each is appended as EF BF BD, the
  // encoding of U+FFFD, instead of being dropped.
  for (char32_t c : {U'a', char32_t{0xE4}, char32_t{0x202F}, char32_t{0x1F600}, char32_t{0xD800}, char32_t{0x110000}}) {
    append_utf8(out, c);
  }
  EXPECT_EQ(out, "a\xC3\xA4\xE2\x80\xAF\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Unicode, CharacterClassesFollowUnicodeProperties) {
  struct Case {
    char32_t c;
    bool white, letter, number;
  };
  // The classes can overlap, as U+2167 shows, and number is wider than decimal digit: superscript
  // two (0xB2) and one half (0xBD) count too.
  const Case cases[] = {
      {U' ', true, false, false},     {0x09, true, false, false},    {0x0D, true, false, false},
      {0x85, true, false, false},     {0xA0, true, false, false},    {0x1680, true, false, false},
      {0x200A, true, false, false},   {0x200B, false, false, false}, {0x202F, true, false, false},
      {0x205F, true, false, false},   {0x3000, true, false, false},  {0x2028, true, false, false},
      {U'a', false, true, false},     {0xC4, false, true, false},    {0x3042, false, true, false},
      {0x2167, false, true, true},    // Roman numeral eight: Nl and Alphabetic
      {U'7', false, false, true},     {0x0663, false, false, true},  {0xB2, false, false, true},
      {0xBD, false, false, true},     {U'\'', false, false, false},  {U'_', false, false, false},
      {0x2019, false, false, false},  {0x00AD, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_white_space(c.c), c.white) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_alphabetic(c.c), c.letter) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_number(c.c), c.number) << std::hex << static_cast<unsigned>(c.c);
  }
}

TEST(Unicode, TrimsWhiteSpaceButNotZeroWidthSpace) {
  // The literal is split after \xA0 because a hex escape takes as many hex digits as follow, and
  // the "e" of "en" would be one.
  EXPECT_EQ(trim_white_space(" \t\xC2\xA0" "en GB\xE2\x80\xAF\n"), "en GB");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");
  EXPECT_EQ(trim_white_space(" \xC2\xA0 "), "");
  EXPECT_EQ(trim_white_space(""), "");
}

TEST(Unicode, TrimsOneEnd) {
  EXPECT_EQ(trim_start(" \u3000a b "), "a b ");
  EXPECT_EQ(trim_end(" a b\u2029"), " a b");
  // ASCII white space after other white space, and after a broken character, which stays.
  EXPECT_EQ(trim_end("ab \xC2\xA0 \t"), "ab");
  // C3 opens a two-byte sequence, but the space after it is no continuation byte. Trimming
  // backwards must remove that space and leave the C3.
  EXPECT_EQ(trim_end("a\xC3 "), "a\xC3");
}

TEST(Unicode, ValidatesUtf8) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("a\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // cut short
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  // Past and within the runs of ASCII that are checked eight bytes at a time.
  EXPECT_TRUE(is_valid_utf8("abcdefgh\xC3\xA4ijklmnopq"));
  // Sixteen ASCII bytes fill two blocks of eight, so the bad byte is found only in the remainder.
  EXPECT_FALSE(is_valid_utf8("abcdefghijklmnop\x80"));
  // Here the sequence breaks off right after a full block, and the ASCII that follows must not
  // hide it.
  EXPECT_FALSE(is_valid_utf8("abcdefgh\xE2\x82" "abcdefgh"));
}

TEST(Unicode, LowerCases) {
  EXPECT_EQ(ascii_lower("ISBN \xC3\x84x"), "isbn \xC3\x84x");
  EXPECT_EQ(lower_case("KAPITEL \xC3\x84RGER"), "kapitel \xC3\xA4rger");
  EXPECT_EQ(lower_case("CHAPTER"), "chapter");
  // The two bytes of U+0130 become three, "i" and the combining dot U+0307, so lower-casing can
  // lengthen the text and a result buffer of the input's size would not do.
  EXPECT_EQ(lower_case("\xC4\xB0"), "i\xCC\x87");  // dotted capital I, root locale
}

}  // namespace
}  // namespace marrowleaf::base::unicode
