// The JSON text parser: every error message with its line and column, number kinds, escapes,
// repeated keys and the nesting limit.
#include "model/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace marrowleaf::model::json {
namespace {

// Runs literal texts through parse() and checks both what is refused, with the exact place, and
// what the accepted values become. This helper folds a result into one string, "ok" or the message
// with its position, so one table can mix good and bad input. Tests of number kinds, rounding,
// escapes and key order read the parsed value instead. The limits on nesting and on memory are
// separate: the first depends on open brackets, the second on what the tree holds.
std::string error_text(std::string_view text) {
  auto r = parse(text);
  return r.ok() ? std::string("ok") : r.error().text();
}

// Positions count the bytes read when the error arose: the column of the offending byte, of
// the last byte at the end of the input, and 0 on the next line right after a line feed.
TEST(JsonParse, ErrorMessagesAndPositions) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\n", "EOF while parsing a value at line 2 column 0"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[\n", "EOF while parsing a list at line 2 column 0"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"ab\\", "EOF while parsing a string at line 1 column 4"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
      {"\"\\uD800\\", "EOF while parsing a string at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul1", "expected ident at line 1 column 4"},
      {"fals", "EOF while parsing a value at line 1 column 4"},
      {"[nan]", "expected ident at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"[1,x]", "expected value at line 1 column 4"},
      {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2}", "key must be a string at line 1 column 8"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\U0041\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 7"},
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"[-]", "invalid number at line 1 column 3"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ea", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1.8e308]", "number out of range at line 1 column 9"},
      {"1e99999999999", "number out of range at line 1 column 12"},
      {"1e2147483647", "number out of range at line 1 column 12"},
      {"[1e-2147483647, 1e-2147483648, 0e2147483648]", "ok"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"[\"ok\", \"\xC3(\"]", "invalid unicode code point at line 1 column 11"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 6"},
      {"\"\xFF\\x\"", "invalid escape at line 1 column 4"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1,\n]", "trailing comma at line 2 column 1"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n{}", "trailing characters at line 2 column 1"},
      {"1.5.3", "trailing characters at line 1 column 4"},
      {"{\n  \"a\": tx\n}", "expected ident at line 2 column 9"},
      {"[\r\n  1,\r\n  2\r\n  3]", "expected `,` or `]` at line 4 column 3"},
  };
  // The input is streamed into the failure message because the rows have no names.
  for (const Case& c : cases) EXPECT_EQ(error_text(c.text), c.error) << c.text;
}

TEST(JsonParse, ErrorFieldsMatchTheText) {
  auto r = parse("[\n  1,\n  ]");
  ASSERT_FALSE(r.ok());
  // The message field leaves out the position, which only text() appends. The closing bracket
  // follows two spaces on the third line, hence column 3.
  EXPECT_EQ(r.error().message, "trailing comma");
  EXPECT_EQ(r.error().line, 3u);
  EXPECT_EQ(r.error().column, 3u);
}

TEST(JsonParse, NestingLimit) {
  // Wraps a 0 in the given number of levels: two levels give [[0]] or {"k":{"k":0}}. The inner 0
  // adds no level of its own.
  auto nested = [](int levels, bool objects) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += objects ? "{\"k\":" : "[";
      close += objects ? "}" : "]";
    }
    return open + "0" + close;
  };
  // 127 open levels are the deepest accepted, for arrays and objects alike. The 128th opening
  // bracket is refused as soon as it is read, before its contents.
  EXPECT_EQ(error_text(nested(127, false)), "ok");
  EXPECT_EQ(error_text(nested(127, true)), "ok");
  EXPECT_EQ(error_text(nested(128, false)), "recursion limit exceeded at line 1 column 128");
  // The 128th opening bracket of an object chain stands at 5 * 127 + 1.
  EXPECT_EQ(error_text(nested(128, true)), "recursion limit exceeded at line 1 column 636");
  // Deep input far past the limit fails at the same place, without deep recursion.
  EXPECT_EQ(error_text(std::string(1000000, '[')), "recursion limit exceeded at line 1 column 128");
  // Closed levels are given back: many siblings at the limit are fine.
  std::string siblings = "[" + nested(126, false) + "," + nested(126, false) + "]";
  // The outer array and 126 inner ones reach exactly 127 levels in each branch. If closing a
  // bracket did not lower the depth, the second branch would fail.
  EXPECT_EQ(error_text(siblings), "ok");
}

TEST(JsonParse, MemoryLimit) {
  // What a tree holds grows with its values and members, not with the text: three bytes of "[],"
  // make a value of their own.
  const std::string arrays = "[" + std::string(2000, '[') + std::string(2000, ']') + "]";
  std::string siblings = "[";
  // The 2,000 empty arrays take only 6,001 bytes of text, well under the 20,000 limit that refuses
  // them below, so the limit cannot be measuring the input's length.
  for (int i = 0; i < 2000; ++i) siblings += i ? ",[]" : "[]";
  siblings += "]";
  struct Case {
    std::string text;
    std::uint64_t limit;
    bool ok;
  };
  // The rows come in contrasts: the same siblings under a wide and a narrow limit, a 5,000-byte
  // key that fits in 20,000 against a 50,000-byte string that cannot, and three small objects that
  // fit in 1,000 but not in 100. The limits sit well away from the real cost, so the rows do not
  // depend on the exact size of a node.
  const Case cases[] = {
      {siblings, 1'000'000, true},
      {siblings, 20'000, false},
      {"{\"" + std::string(5000, 'k') + "\":1}", 20'000, true},
      {"[\"" + std::string(50'000, 's') + "\"]", 20'000, false},
      {"{\"a\":{\"b\":{\"c\":0}}}", 1'000, true},
      {"{\"a\":{\"b\":{\"c\":0}}}", 100, false},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.text, c.limit);
    // Only the start of the text is printed, as some rows run to tens of thousands of bytes.
    EXPECT_EQ(parsed.ok(), c.ok) << c.text.substr(0, 40) << " within " << c.limit;
    if (!parsed.ok()) EXPECT_EQ(parsed.error().message, kTreeTooLarge);
  }
  // A limit never touches the syntax: deep nesting is refused as before.
  EXPECT_EQ(parse(arrays, UINT64_MAX).error().message, "recursion limit exceeded");
}

TEST(JsonParse, NumberKinds) {
  struct Case {
    const char* text;
    Kind kind;
  };
  // An integer is kept exactly while it fits: up to 2^64 - 1 as Unsigned and down to -2^63 as
  // Negative. One step beyond either end it becomes a Float. A fraction or an exponent makes a
  // Float even when the value is whole, as in 12.0 or 1e2. -0 is a Float too, because an integer
  // cannot hold its sign.
  const Case cases[] = {
      {"0", Kind::Unsigned},
      {"18446744073709551615", Kind::Unsigned},
      {"18446744073709551616", Kind::Float},
      {"-1", Kind::Negative},
      {"-9223372036854775808", Kind::Negative},
      {"-9223372036854775809", Kind::Float},
      {"-0", Kind::Float},
      {"12.0", Kind::Float},
      {"1e2", Kind::Float},
      {"1E2", Kind::Float},
      {"0.5e-1", Kind::Float},
      {"100000000000000000000000000000", Kind::Float},
  };
  for (const Case& c : cases) {
    auto r = parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->kind(), c.kind) << c.text;
  }
  EXPECT_EQ(parse("18446744073709551615")->as_unsigned(), 18446744073709551615ULL);
  EXPECT_EQ(parse("-9223372036854775808")->as_negative(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parse("18446744073709551616")->as_float(), 18446744073709551616.0);
  // Comparing with 0.0 would not do here, since -0.0 == 0.0 is true; only the sign bit tells them
  // apart.
  EXPECT_TRUE(std::signbit(parse("-0")->as_float()));
  EXPECT_TRUE(std::signbit(parse("-0.0")->as_float()));
  // The kind decides the written form: 12.0 keeps its fraction and 12 stays an integer, while -0
  // comes back as -0.0 and 1E2 as 100.0.
  EXPECT_EQ(to_compact(*parse("[12.0,12,-0,-0.0,1E2]")), "[12.0,12,-0.0,-0.0,100.0]");
}

TEST(JsonParse, FloatsAreCorrectlyRounded) {
  struct Case {
    const char* text;
    double value;
  };
  // 9007199254740993 is 2^53 + 1, midway between two doubles, and goes to the one with the even
  // mantissa, ...992; ...995 goes up to ...996 by the same rule. The smallest subnormal is about
  // 4.94e-324, so 3e-324 lies above half of it and rounds up, while 2e-324 lies below half and
  // becomes zero. Exponents too large for 32 bits must still give zero here rather than wrap
  // around.
  const Case cases[] = {
      {"0.1", 0.1},
      {"3.141592653589793238462643383279502884197", 3.141592653589793},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"9007199254740993.0", 9007199254740992.0},  // halfway: to even
      {"9007199254740995.0", 9007199254740996.0},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"5e-324", 5e-324},                          // smallest subnormal
      {"3e-324", 5e-324},
      {"2e-324", 0.0},                             // below half of it: zero, no error
      {"1e-400", 0.0},
      {"1e-99999999999", 0.0},
      {"0e99999999999", 0.0},
      {"123456789012345678901234567890e-10", 12345678901234567890.0},
  };
  for (const Case& c : cases) {
    auto r = parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().text();
    // The comparison is exact, with no tolerance, so an error in the last bit fails.
    EXPECT_EQ(r->as_float(), c.value) << c.text;
  }
  // A value that underflows to zero keeps its minus sign.
  EXPECT_TRUE(std::signbit(parse("-1e-400")->as_float()));
  // Long digit strings: far below the smallest subnormal, and far above the largest float.
  EXPECT_EQ(parse("0." + std::string(400, '0') + "1")->as_float(), 0.0);
  // Too small is accepted as zero, but too large is an error: the 1 and its 400 zeros are 401
  // bytes, and the error comes at the last of them.
  EXPECT_EQ(error_text("1" + std::string(400, '0')), "number out of range at line 1 column 401");
  EXPECT_EQ(error_text("-0." + std::string(400, '0') + "1e-5"), "ok");
}

TEST(JsonParse, StringEscapesAndUtf8) {
  auto r = parse(R"("a\"b\\c\/d\b\f\n\r\t\u0041\u00e9\u20AC\ud83d\ude00")");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->as_string(), "a\"b\\c/d\b\f\n\r\tA\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Raw UTF-8 of every length passes unchanged, also beside escapes.
  std::string raw = "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \\n \x7F\"";
  // Byte 7F passes raw because the refused control characters end at 1F.
  EXPECT_EQ(parse(raw)->as_string(), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \n \x7F");
  // The expected string is built with a length, as a plain literal would end at the zero byte and
  // compare as empty.
  EXPECT_EQ(parse(R"("\u0000")")->as_string(), std::string(1, '\0'));
  EXPECT_EQ(parse(R"("")")->as_string(), "");
}

TEST(JsonParse, ObjectsKeepTheLastOfRepeatedKeysInByteOrder) {
  auto r = parse(R"({"b": 1, "a": 2, "b": 3, "\u00e9": 4, "Z": 5})");
  ASSERT_TRUE(r.ok());
  const Object& o = r->as_object();
  ASSERT_EQ(o.size(), 4u);
  std::string keys;
  for (const auto& [k, v] : o) keys += k + ",";
  // Keys sort by their bytes, not by the alphabet or the document: Z is 5A, before a at 61, and é
  // starts with C3, after every ASCII letter. The repeated b leaves four entries from five
  // members.
  EXPECT_EQ(keys, "Z,a,b,\xC3\xA9,");
  EXPECT_EQ(r->find("b")->as_unsigned(), 3u);
  // A missing key yields a null pointer, so callers must test the result before reading through
  // it.
  EXPECT_EQ(r->find("missing"), nullptr);
}

TEST(JsonParse, WhiteSpaceAroundTheValue) {
  EXPECT_EQ(error_text(" \t\r\n [ 1 , { \"a\" : null } ] \n\n"), "ok");
  // Only space, tab, carriage return and line feed count as white space. A form feed after the
  // value is a trailing character, and a no-break space before it fails at its first byte.
  EXPECT_EQ(error_text("[1]\f"), "trailing characters at line 1 column 4");
  EXPECT_EQ(error_text("\xC2\xA0[]"), "expected value at line 1 column 1");
}

}  // namespace
}  // namespace marrowleaf::model::json
